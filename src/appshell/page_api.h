#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "appshell/command_call.h"

namespace albumeer::appshell {

// The name under which the page API posts its calls (window.webkit.messageHandlers.NAME), and
// the script world of its own where that handler exists: the page's scripts cannot post.
inline constexpr char PAGE_MESSAGE_HANDLER[] = "albumeerIpc";
inline constexpr char PAGE_API_WORLD[] = "albumeer-page-api";

// The longest arguments a call may carry: their JSON text, or the bytes in base64, in
// characters. Each message is turned into a script value on the program's main thread.
inline constexpr std::size_t MAX_PAGE_ARGS_CHARS = std::size_t(1) << 20;
inline constexpr char PAGE_ARGS_TOO_LARGE[] =
    "the arguments are longer than 1048576 characters (JSON text, or bytes as base64)";
// The most calls of one page that the program has not settled yet; more are refused at once.
inline constexpr std::size_t MAX_PENDING_PAGE_CALLS = 64;
inline constexpr char PAGE_CALLS_TOO_MANY[] = "too many calls are pending (at most 64)";

// The user script that defines window.__ALBUMEER_IPC__ before the page's own scripts:
// invoke(cmd, args) => Promise, and metadata.currentWindow / currentWebview labels. A
// rejection carries the error text itself; an ArrayBuffer or typed array as `args` travels
// as raw bytes. It hands each call to the bridge script through DOM events.
std::string page_api_script(std::string_view window_label, std::string_view webview_label);

// The user script of PAGE_API_WORLD that posts the calls to the program with the invoke key,
// within the bounds above. The page sees neither the key nor the handler.
std::string page_bridge_script(std::string_view invoke_key);

// WebKit takes an error message as a C string, which a NUL would cut short. A rejection
// therefore goes back as the value {PAGE_REJECTION_KEY: text}, which the bridge script turns
// into a rejection with that text. A success goes back as its JSON text, a string.
inline constexpr char PAGE_REJECTION_KEY[] = "__albumeerRejection";
std::string page_rejection_json(std::string_view text);

// A posted message is {cmd, key}, {cmd, key, args: JSON text} or {cmd, key, bytes: base64}.
// Its arguments, from the text of its `args` member (none when it has none) or of its `bytes`.
std::expected<CommandArgs, std::string> parse_page_args(std::optional<std::string_view> args_json);
std::expected<CommandArgs, std::string> parse_page_bytes(std::string_view base64);

}  // namespace albumeer::appshell

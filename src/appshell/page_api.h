#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "appshell/command_call.h"

namespace albumeer::appshell {

// The name under which pages post their calls (window.webkit.messageHandlers.NAME).
inline constexpr char PAGE_MESSAGE_HANDLER[] = "albumeerIpc";

// The user script that defines window.__ALBUMEER_IPC__ before the page's own scripts:
// invoke(cmd, args) => Promise, and metadata.currentWindow / currentWebview labels. A
// rejection carries the error text itself; an ArrayBuffer or typed array as `args` travels
// as raw bytes.
std::string page_api_script(std::string_view invoke_key, std::string_view window_label,
                            std::string_view webview_label);

// WebKit takes an error message as a C string, which a NUL would cut short. A rejection
// therefore goes back as the value {PAGE_REJECTION_KEY: text}, which the page API script
// turns into a rejection with that text; no command's result has this shape.
inline constexpr char PAGE_REJECTION_KEY[] = "__albumeerRejection";
std::string page_rejection_json(std::string_view text);

// A posted message is {cmd, key, args} or {cmd, key, bytes: [0..255]}. Its arguments, from
// the JSON text of its `args` member (none when it has none) or of its `bytes` member.
std::expected<CommandArgs, std::string> parse_page_args(std::optional<std::string_view> args_json);
std::expected<CommandArgs, std::string> parse_page_bytes(std::string_view bytes_json);

}  // namespace albumeer::appshell

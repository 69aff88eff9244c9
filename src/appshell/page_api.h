#pragma once

#include <expected>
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

// One call as a page posted it.
struct PageMessage {
  std::string command;
  CommandArgs args;
  std::string invoke_key;
};

// Reads the JSON text of a posted message: {cmd, key, args} or {cmd, key, bytes: [0..255]}.
std::expected<PageMessage, std::string> parse_page_message(std::string_view json_text);

}  // namespace albumeer::appshell

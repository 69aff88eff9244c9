#pragma once

#include <expected>
#include <string>

namespace albumeer::appshell {

using WindowResult = std::expected<void, std::string>;

// A native window with one web view. Usable from any thread: on the main thread a request
// is carried out at once; elsewhere it is posted to the event loop, and the result only
// says whether it could be posted.
class WebWindow {
 public:
  virtual ~WebWindow() = default;

  virtual const std::string& label() const = 0;
  virtual WindowResult show() = 0;
  virtual WindowResult hide() = 0;
  virtual WindowResult unminimize() = 0;
  // Brings a visible, not minimized window to the front with the keyboard focus.
  virtual WindowResult set_focus() = 0;
  virtual WindowResult center() = 0;
  // Runs `script` in the current page; no result is awaited.
  virtual WindowResult run_script(std::string script) = 0;
};

}  // namespace albumeer::appshell

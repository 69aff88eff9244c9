#pragma once

#include <any>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appshell/image.h"
#include "appshell/tray_icon.h"
#include "appshell/web_window.h"
#include "appshell/web_window_builder.h"

namespace albumeer::appshell {

// The application object as command bodies and callbacks see it. The platform shell
// implements it; tests use a fake.
class AppShell {
 public:
  virtual ~AppShell() = default;

  // Posts an exit request with `code` to the event loop and returns at once. The loop
  // drains what is queued, removes the tray icon, hides the windows and ends the process.
  virtual void exit(int code) = 0;

  // Runs `fn` on the event loop's thread. False when the loop is gone.
  virtual bool post(std::move_only_function<void()> fn) = 0;

  // The window with exactly this label, or none. Any thread.
  virtual std::shared_ptr<WebWindow> find_web_window(std::string_view /*label*/) { return nullptr; }

  // Builds a window and keeps it until it is closed; see WebWindowBuilder. Any thread.
  virtual std::expected<std::shared_ptr<WebWindow>, std::string> build_web_window(
      WebWindowSpec /*spec*/) {
    return std::unexpected("windows are not supported");
  }

  // The default window icon of the start-up data, when there is one.
  virtual std::optional<Image> default_window_icon() const { return std::nullopt; }

  // Creates the tray icon and keeps it until exit removes it. Main thread.
  virtual std::expected<void, std::string> create_tray_icon(
      const std::optional<Image>& /*icon*/, std::vector<TrayMenuItem> /*items*/,
      std::function<void(std::string_view id)> /*on_menu_event*/) {
    return std::unexpected("tray icons are not supported");
  }

  // The read-only start-up data the shell was built from (the AppContext).
  template <typename T>
  const T& state() const {
    return *std::any_cast<const std::shared_ptr<const T>&>(state_);
  }

 protected:
  template <typename T>
  void set_state(std::shared_ptr<const T> state) {
    state_ = std::move(state);
  }
  // The same, with the std::shared_ptr<const T> already wrapped.
  void adopt_state(std::any state) { state_ = std::move(state); }

 private:
  std::any state_;
};

}  // namespace albumeer::appshell

#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appshell/image.h"

namespace albumeer::appshell {

// One entry of the tray's popup menu: enabled, no accelerator, no submenu.
struct TrayMenuItem {
  std::string id;
  std::string text;
};

// The icon in the panel's notification area. Main thread only.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  // Takes the icon off the panel; later calls do nothing. No menu event is delivered
  // after it returns.
  virtual void remove() = 0;
};

// Creates the tray icon with its popup menu, items in the given order. The secondary
// (right) button opens the menu; the primary (left) button opens nothing. `icon` is shown
// when given and usable; otherwise the icon has no image, which is not an error.
// `on_menu_event(id)` runs on the main thread, from the main loop, once per activation.
// Call it on the main thread after gtk_init. Defined in albumeer_tray.
std::expected<std::unique_ptr<TrayIcon>, std::string> create_tray_icon(
    const std::optional<Image>& icon, std::vector<TrayMenuItem> items,
    std::function<void(std::string_view id)> on_menu_event);

}  // namespace albumeer::appshell

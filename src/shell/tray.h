#pragma once

#include <array>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "appshell/app_shell.h"

namespace albumeer::shell {

struct TrayMenuEntry {
  std::string_view id;
  std::string_view text;
};

inline constexpr std::array<TrayMenuEntry, 2> TRAY_MENU_ITEMS = {{
    {"gallery", "打开相册"},
    {"quit", "退出"},
}};

// The setup step: the tray icon with the default window icon and TRAY_MENU_ITEMS.
std::expected<void, std::string> setup_tray(std::shared_ptr<appshell::AppShell> app);

// "quit" exits with 0, "gallery" shows the gallery; any other id does nothing. Main thread.
void on_tray_menu_event(const std::shared_ptr<appshell::AppShell>& app, std::string_view id);

// Brings back the gallery window, or builds it at the last accepted address (else at
// DEFAULT_SERVER_ORIGIN). Failures are dropped.
void show_gallery_from_tray(const std::shared_ptr<appshell::AppShell>& app);

}  // namespace albumeer::shell

/*
 * Builds the tray icon and routes its menu clicks. A click reaches on_tray_menu_event only while
 * the application still exists. The gallery entry reuses an open gallery window, or opens one at
 * the remembered or default address.
 */
#include "shell/tray.h"

#include <build_settings.h>

#include "shell/gallery_window.h"
#include "shell/last_server_url.h"

namespace albumeer::shell {

std::expected<void, std::string> setup_tray(std::shared_ptr<appshell::AppShell> app) {
  std::vector<appshell::TrayMenuItem> items;
  // The menu gets owned copies of the table's texts.
  for (const auto& entry : TRAY_MENU_ITEMS) {
    items.push_back({std::string(entry.id), std::string(entry.text)});
  }
  // The handler keeps no strong hold on the application, which owns the icon.
  std::weak_ptr<appshell::AppShell> weak = app;
  return app->create_tray_icon(app->default_window_icon(), std::move(items),
                               [weak](std::string_view id) {
                                 // Once the application is gone, the lock fails and the click is
                                 // ignored.
                                 if (auto app = weak.lock()) on_tray_menu_event(app, id);
                               });
}

void on_tray_menu_event(const std::shared_ptr<appshell::AppShell>& app, std::string_view id) {
  if (id == "quit") {
    app->exit(0);
  } else if (id == "gallery") {
    show_gallery_from_tray(app);
  }
}

void show_gallery_from_tray(const std::shared_ptr<appshell::AppShell>& app) {
  if (auto window = find_gallery_window(*app)) {
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
    return;
  }
  // copy gives none both when nothing was stored and when the value is unusable; either way the
  // build-time default origin is used.
  const std::string url = LAST_SERVER_URL().copy().value_or(build::DEFAULT_SERVER_ORIGIN);
  (void)open_gallery_window(app, url);
}

}  // namespace albumeer::shell

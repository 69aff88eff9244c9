// The tray icon on GTK: a status notifier item, or the status icon where no watcher is.
#pragma once

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appshell/gtk/tray/menu_event_queue.h"
#include "appshell/gtk/tray/popup_menu.h"
#include "appshell/gtk/tray/status_icon.h"
#include "appshell/gtk/tray/status_notifier_item.h"
#include "appshell/tray_icon.h"

namespace albumeer::appshell::gtk_tray {

inline constexpr const char* MENU_OBJECT_PATH = "/MenuBar";

// Which way the icon is shown at the moment.
enum class TrayBackend { none, status_notifier_item, status_icon };

// The tray icon on GTK: a status notifier item with a dbusmenu menu while a watcher is on
// the session bus, the XEmbed status icon otherwise.
class GtkTrayIcon final : public TrayIcon {
 public:
  GtkTrayIcon(const std::optional<Image>& icon, std::vector<TrayMenuItem> items,
              std::function<void(std::string_view id)> on_menu_event);
  ~GtkTrayIcon() override;

  void remove() override;

  TrayBackend backend() const { return backend_; }
  PopupMenu& popup_menu() { return popup_; }
  GtkStatusIcon* status_icon_widget() const;
  // The item's bus name while it is registered, empty otherwise.
  std::string item_bus_name() const;

 private:
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data);
  static void on_dbusmenu_activated(DbusmenuMenuitem*, guint timestamp, gpointer data);

  void export_menu();
  void probe_menu();
  static void on_menu_probed(GObject* source, GAsyncResult* result, gpointer data);
  void use_status_icon();
  void use_item();

  struct MenuEntry {
    GtkTrayIcon* owner;
    std::string id;
  };

  std::vector<TrayMenuItem> items_;
  std::optional<Image> image_;
  MenuEventQueue events_;
  PopupMenu popup_;
  GDBusConnection* connection_ = nullptr;
  DbusmenuServer* menu_server_ = nullptr;
  DbusmenuMenuitem* menu_root_ = nullptr;
  std::vector<std::unique_ptr<MenuEntry>> menu_entries_;
  guint watch_ = 0;
  GCancellable* cancellable_ = nullptr;
  // The menu object is exported once the library has the bus; the item waits for it.
  bool menu_ready_ = false;
  int menu_probes_ = 0;
  guint menu_retry_ = 0;
  bool watcher_present_ = false;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<StatusIcon> status_icon_;
  TrayBackend backend_ = TrayBackend::none;
  bool removed_ = false;
};

}  // namespace albumeer::appshell::gtk_tray

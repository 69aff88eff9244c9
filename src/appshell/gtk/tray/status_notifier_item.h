// The tray icon as a status notifier item on the session bus.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace albumeer::appshell::gtk_tray {

inline constexpr const char* WATCHER_BUS_NAME = "org.kde.StatusNotifierWatcher";
inline constexpr const char* WATCHER_OBJECT_PATH = "/StatusNotifierWatcher";
inline constexpr const char* ITEM_OBJECT_PATH = "/StatusNotifierItem";

struct ItemPixmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> argb;  // network byte order
};

// The tray icon as a status notifier item on a D-Bus connection: a bus name of its own
// and the item object at ITEM_OBJECT_PATH. It is not a menu (ItemIsMenu false): Activate
// does nothing and ContextMenu asks for the popup menu.
class StatusNotifierItem {
 public:
  using ContextMenuHandler = std::function<void(int x, int y)>;

  // Takes a bus name and exports the object; it is not yet known to any watcher.
  static std::expected<std::unique_ptr<StatusNotifierItem>, std::string> create(
      GDBusConnection* connection, std::vector<ItemPixmap> pixmaps, std::string menu_path,
      ContextMenuHandler on_context_menu);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Registers the item with the watcher. `done(ok)` runs on the main loop unless the item
  // is destroyed first.
  void register_with_watcher(std::function<void(bool ok)> done);

  const std::string& bus_name() const { return bus_name_; }

 private:
  StatusNotifierItem(GDBusConnection* connection, std::string bus_name,
                     std::vector<ItemPixmap> pixmaps, std::string menu_path,
                     ContextMenuHandler on_context_menu);

  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer data);
  GVariant* pixmap_variant() const;

  GDBusConnection* connection_;
  std::string bus_name_;
  std::vector<ItemPixmap> pixmaps_;
  std::string menu_path_;
  ContextMenuHandler on_context_menu_;
  guint registration_ = 0;
  GCancellable* cancellable_;
};

}  // namespace albumeer::appshell::gtk_tray

// The tray icon on GTK: a status notifier item, or the status icon where no watcher is.
#include "appshell/gtk/tray/gtk_tray_icon.h"

#include <libdbusmenu-glib/menuitem.h>

#include <string>
#include <utility>

#include "appshell/gtk/tray/argb_pixmap.h"
#include "sys/diagnostic_log.h"

namespace albumeer::appshell::gtk_tray {
namespace {

// An empty list when there is no image or it is unusable, so the item then carries no pixmap. The
// casts to signed 32 bits cannot overflow: a usable image has at most MAX_PIXMAP_BYTES / 4 = 2^24
// pixels, so neither side exceeds 2^24.
std::vector<ItemPixmap> item_pixmaps(const std::optional<Image>& image) {
  if (!image || !is_usable_image(*image)) {
    return {};
  }
  return {ItemPixmap{static_cast<std::int32_t>(image->width),
                     static_cast<std::int32_t>(image->height), to_network_argb(*image)}};
}

}  // namespace

// An unusable icon is dropped here, so the status icon and the item see either a usable image or
// none. A choice from the popup menu posts its id through the same events_ as a choice from the
// exported menu.
GtkTrayIcon::GtkTrayIcon(const std::optional<Image>& icon, std::vector<TrayMenuItem> items,
                         std::function<void(std::string_view id)> on_menu_event)
    : items_(std::move(items)),
      image_(icon && is_usable_image(*icon) ? icon : std::nullopt),
      events_(std::move(on_menu_event)),
      popup_(items_, [this](const std::string& id) { events_.post(id); }) {
  GError* error = nullptr;
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // Without a session bus the constructor exports no menu and watches no watcher; the status icon
  // is the only backend for the icon's whole life.
  if (connection_ == nullptr) {
    sys::log_warning(std::string("tray: no session bus, using the XEmbed tray: ") + error->message);
    g_clear_error(&error);
    use_status_icon();
    return;
  }
  // The menu must be on the bus before any watcher hears of the item, since panels read
  // it as soon as the item registers.
  cancellable_ = g_cancellable_new();
  export_menu();
  // The probe alone sets menu_ready_, so a watcher that appears before the probe has an answer
  // gets no item until then.
  probe_menu();
  watch_ =
      g_bus_watch_name_on_connection(connection_, WATCHER_BUS_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &on_watcher_appeared, &on_watcher_vanished, this, nullptr);
}

GtkTrayIcon::~GtkTrayIcon() { remove(); }

// Runs at most once, so an explicit call followed by the destructor's call is harmless. Closing
// events_ first stops menu choices from being posted during teardown.
void GtkTrayIcon::remove() {
  if (removed_) {
    return;
  }
  removed_ = true;
  events_.close();
  popup_.popdown();
  if (watch_ != 0) {
    g_bus_unwatch_name(watch_);
    watch_ = 0;
  }
  if (cancellable_ != nullptr) {
    // A probe still in flight then finishes with G_IO_ERROR_CANCELLED, and on_menu_probed returns
    // before it touches this object.
    g_cancellable_cancel(cancellable_);
    g_clear_object(&cancellable_);
  }
  if (menu_retry_ != 0) {
    // Without this, a queued retry would call probe_menu on a removed icon.
    g_source_remove(menu_retry_);
    menu_retry_ = 0;
  }
  item_.reset();
  status_icon_.reset();
  if (menu_server_ != nullptr) {
    g_object_unref(menu_server_);
    menu_server_ = nullptr;
  }
  if (menu_root_ != nullptr) {
    g_object_unref(menu_root_);
    menu_root_ = nullptr;
  }
  if (connection_ != nullptr) {
    g_object_unref(connection_);
    connection_ = nullptr;
  }
  backend_ = TrayBackend::none;
}

GtkStatusIcon* GtkTrayIcon::status_icon_widget() const {
  return status_icon_ ? status_icon_->widget() : nullptr;
}

std::string GtkTrayIcon::item_bus_name() const {
  // Empty until the watcher accepts the item, and again after a fallback to the status icon.
  return item_ && backend_ == TrayBackend::status_notifier_item ? item_->bus_name() : "";
}

void GtkTrayIcon::export_menu() {
  menu_root_ = dbusmenu_menuitem_new();
  for (const TrayMenuItem& item : items_) {
    DbusmenuMenuitem* child = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
    dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
    dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
    // Each entry lives on the heap, so the pointer given to the signal stays valid as
    // menu_entries_ grows.
    menu_entries_.push_back(std::make_unique<MenuEntry>(MenuEntry{this, item.id}));
    g_signal_connect(child, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                     G_CALLBACK(&GtkTrayIcon::on_dbusmenu_activated), menu_entries_.back().get());
    dbusmenu_menuitem_child_append(menu_root_, child);
    // menu_root_ now holds the child; this drops the reference that dbusmenu_menuitem_new
    // returned.
    g_object_unref(child);
  }
  menu_server_ = dbusmenu_server_new(MENU_OBJECT_PATH);
  dbusmenu_server_set_root(menu_server_, menu_root_);
}

void GtkTrayIcon::probe_menu() {
  // Asks this process's own connection for the menu's Version property. A reply shows the menu
  // server answers at MENU_OBJECT_PATH.
  g_dbus_connection_call(connection_, g_dbus_connection_get_unique_name(connection_),
                         MENU_OBJECT_PATH, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "com.canonical.dbusmenu", "Version"), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, &on_menu_probed, this);
}

void GtkTrayIcon::on_menu_probed(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) {
    return;  // the icon is gone
  }
  auto* self = static_cast<GtkTrayIcon*>(data);
  // Give up waiting after about five seconds and show the item anyway.
  constexpr int MAX_PROBES = 250;
  // Any failure other than cancellation counts as not ready yet. Retries come every 20 ms, so 250
  // probes give about 250 × 20 = 5000 ms.
  if (reply == nullptr && ++self->menu_probes_ < MAX_PROBES) {
    self->menu_retry_ = g_timeout_add(
        20,
        [](gpointer data) {
          auto* self = static_cast<GtkTrayIcon*>(data);
          // Cleared before probing again, so remove() never removes a source that has already
          // finished.
          self->menu_retry_ = 0;
          self->probe_menu();
          return G_SOURCE_REMOVE;
        },
        self);
    return;
  }
  // Reached on a reply or when the probes run out. The item is made here only if the watcher is
  // already known; otherwise on_watcher_appeared makes it.
  self->menu_ready_ = true;
  if (self->watcher_present_ && !self->item_) {
    self->use_item();
  }
}

void GtkTrayIcon::use_status_icon() {
  if (item_) {
    item_.reset();
  }
  if (!status_icon_) {
    status_icon_ =
        std::make_unique<StatusIcon>(image_, [this](int x, int y) { popup_.popup_at(x, y); });
  }
  status_icon_->set_visible(true);
  backend_ = TrayBackend::status_icon;
}

void GtkTrayIcon::use_item() {
  auto item = StatusNotifierItem::create(connection_, item_pixmaps(image_), MENU_OBJECT_PATH,
                                         [this](int x, int y) { popup_.popup_at(x, y); });
  if (!item) {
    sys::log_warning("tray: " + item.error());
    // A failed creation leaves the status icon as the backend.
    use_status_icon();
    return;
  }
  item_ = std::move(*item);
  // The status icon may have been shown while the item waited; it is hidden only once the watcher
  // accepts the item.
  item_->register_with_watcher([this](bool ok) {
    if (!ok) {
      use_status_icon();
      return;
    }
    if (status_icon_) {
      status_icon_->set_visible(false);
    }
    backend_ = TrayBackend::status_notifier_item;
  });
}

void GtkTrayIcon::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* self = static_cast<GtkTrayIcon*>(data);
  self->watcher_present_ = true;
  // A new watcher knows nothing of the old registration: start with a fresh item.
  self->item_.reset();
  // Before the menu is ready, on_menu_probed makes the item instead.
  if (self->menu_ready_) {
    self->use_item();
  }
}

void GtkTrayIcon::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* self = static_cast<GtkTrayIcon*>(data);
  self->watcher_present_ = false;
  // use_status_icon also drops the item, whose registration is gone along with the watcher.
  self->use_status_icon();
}

void GtkTrayIcon::on_dbusmenu_activated(DbusmenuMenuitem*, guint, gpointer data) {
  auto* entry = static_cast<MenuEntry*>(data);
  // Reaches the icon through the entry, because the signal passes only the entry's pointer.
  entry->owner->events_.post(entry->id);
}

}  // namespace albumeer::appshell::gtk_tray

namespace albumeer::appshell {

std::expected<std::unique_ptr<TrayIcon>, std::string> create_tray_icon(
    const std::optional<Image>& icon, std::vector<TrayMenuItem> items,
    std::function<void(std::string_view id)> on_menu_event) {
  // Checked before any construction, so GtkTrayIcon is made only when GDK has a default display.
  if (gdk_display_get_default() == nullptr) {
    return std::unexpected("cannot create the tray icon: no display");
  }
  return std::make_unique<gtk_tray::GtkTrayIcon>(icon, std::move(items), std::move(on_menu_event));
}

}  // namespace albumeer::appshell

// The tray icon as a status notifier item on the session bus.
#include "appshell/gtk/tray/status_notifier_item.h"

#include <unistd.h>

#include <atomic>
#include <string>
#include <utility>

#include "sys/diagnostic_log.h"

namespace albumeer::appshell::gtk_tray {
namespace {

// Used both as the D-Bus interface name and as the prefix of every item's bus name.
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";

constexpr const char* ITEM_XML = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The XML is parsed once on first use, and the node is kept for the life of the process. The node
// holds exactly one interface, so interfaces[0] is the item's interface.
GDBusInterfaceInfo* item_interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(ITEM_XML, nullptr);
  return node->interfaces[0];
}

// Builds a per-process name from the pid and a counter, so each item created in one process asks
// for a different name. For pid 4242, the first call gives "org.kde.StatusNotifierItem-4242-1" and
// the next gives "...-4242-2".
std::string next_bus_name() {
  static std::atomic<unsigned> counter{0};
  return std::string(ITEM_INTERFACE) + "-" + std::to_string(getpid()) + "-" +
         std::to_string(++counter);
}

// Returns the message and frees the error, so callers can build the text in one expression. A null
// error gives "unknown error".
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// An empty a(iiay) array, for pixmap properties that have no image.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Pending watcher registration; outlives the item when the item goes first.
struct Registration {
  // Holds its own reference to the item's cancellable, so on_registered can still check it after
  // the item has been destroyed.
  GCancellable* cancellable;
  std::function<void(bool ok)> done;
};

// GIO runs this callback even when the call is cancelled. When the item is gone, done is skipped,
// because it may refer to the item, but the reply, the error, the cancellable reference and the
// Registration are still freed. Any reply at all counts as success.
void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* registration = static_cast<Registration*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  const bool cancelled = g_cancellable_is_cancelled(registration->cancellable);
  if (!cancelled) {
    if (error != nullptr) {
      sys::log_warning(std::string("tray: watcher refused the status notifier item: ") +
                       error->message);
    }
    registration->done(reply != nullptr);
  }
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(registration->cancellable);
  delete registration;
}

}  // namespace

// Claims the bus name synchronously first, then builds the item and exports its object. On any
// failure the caller gets the reason as text.
std::expected<std::unique_ptr<StatusNotifierItem>, std::string> StatusNotifierItem::create(
    GDBusConnection* connection, std::vector<ItemPixmap> pixmaps, std::string menu_path,
    ContextMenuHandler on_context_menu) {
  std::string bus_name = next_bus_name();
  GError* error = nullptr;
  // DBUS_NAME_FLAG_DO_NOT_QUEUE = 4; reply 1 = primary owner.
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", bus_name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    return std::unexpected("cannot take the bus name " + bus_name + ": " + take_error(error));
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // With the do-not-queue flag, any other reply means the name belongs to someone else.
  if (result != 1) {
    return std::unexpected("cannot take the bus name " + bus_name);
  }

  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(connection, std::move(bus_name), std::move(pixmaps),
                             std::move(menu_path), std::move(on_context_menu)));
  // The item itself is the user data and has no free function. The destructor must therefore
  // unregister the object before the item is freed.
  static const GDBusInterfaceVTable vtable{
      &StatusNotifierItem::on_method_call, &StatusNotifierItem::on_get_property, nullptr, {}};
  item->registration_ = g_dbus_connection_register_object(
      connection, ITEM_OBJECT_PATH, item_interface_info(), &vtable, item.get(), nullptr, &error);
  // Returning here destroys the item. Its destructor skips the unregister, because registration_
  // is still 0, but still releases the name taken above.
  if (item->registration_ == 0) {
    return std::unexpected("cannot export the status notifier item: " + take_error(error));
  }
  return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, std::string bus_name,
                                       std::vector<ItemPixmap> pixmaps, std::string menu_path,
                                       ContextMenuHandler on_context_menu)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      bus_name_(std::move(bus_name)),
      pixmaps_(std::move(pixmaps)),
      menu_path_(std::move(menu_path)),
      on_context_menu_(std::move(on_context_menu)),
      cancellable_(g_cancellable_new()) {}

// The cancel comes first so that a pending on_registered sees it and does not call done on a freed
// item. The unregister stops method calls from reaching this object.
StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (registration_ != 0) {
    g_dbus_connection_unregister_object(connection_, registration_);
  }
  // Watchers drop the item when its name goes.
  g_dbus_connection_call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "ReleaseName",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         -1, nullptr, nullptr, nullptr);
  // ReleaseName is sent without waiting for a reply. Flushing pushes it out before the connection
  // reference is dropped.
  g_dbus_connection_flush(connection_, nullptr, nullptr, nullptr);
  g_object_unref(connection_);
}

// The Registration is allocated here and always freed in on_registered, whether the call succeeds,
// fails or is cancelled.
void StatusNotifierItem::register_with_watcher(std::function<void(bool ok)> done) {
  auto* registration = new Registration{G_CANCELLABLE(g_object_ref(cancellable_)), std::move(done)};
  g_dbus_connection_call(connection_, WATCHER_BUS_NAME, WATCHER_OBJECT_PATH, WATCHER_BUS_NAME,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, &on_registered,
                         registration);
}

// Only ContextMenu does anything. Every call gets an empty reply, so no caller waits for a
// timeout.
void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  const std::string name = method;
  if (name == "ContextMenu") {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // The reply is sent before the handler runs, so the caller is answered before the menu opens.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (item->on_context_menu_) {
      item->on_context_menu_(x, y);
    }
    return;
  }
  // Activate (left button), SecondaryActivate and Scroll do nothing.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Each pixmap becomes a (width, height, bytes) tuple with its bytes copied into the variant. For
// example, a 16x16 pixmap carries 1024 bytes. With no pixmaps, the result is an empty array.
GVariant* StatusNotifierItem::pixmap_variant() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const ItemPixmap& pixmap : pixmaps_) {
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

// Each read builds a new floating variant from the item's fixed values. Names the interface
// declares but that are not matched here fall through to an empty string.
GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar* property, GError**,
                                              gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  const std::string name = property;
  if (name == "Category") {
    return g_variant_new_string("ApplicationStatus");
  }
  if (name == "Id") {
    const char* program = g_get_prgname();
    return g_variant_new_string(program != nullptr ? program : "tray");
  }
  if (name == "Status") {
    return g_variant_new_string("Active");
  }
  if (name == "WindowId") {
    return g_variant_new_int32(0);
  }
  if (name == "IconPixmap") {
    return item->pixmap_variant();
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    return empty_pixmaps();
  }
  if (name == "ToolTip") {
    // The tooltip has an empty icon name, no pixmaps, and an empty title and text.
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), "", "");
  }
  if (name == "ItemIsMenu") {
    return g_variant_new_boolean(FALSE);
  }
  // The object path given to create, where the menu is expected to be exported.
  if (name == "Menu") {
    return g_variant_new_object_path(item->menu_path_.c_str());
  }
  // Title, IconName, OverlayIconName, AttentionIconName, AttentionMovieName: none.
  return g_variant_new_string("");
}

}  // namespace albumeer::appshell::gtk_tray

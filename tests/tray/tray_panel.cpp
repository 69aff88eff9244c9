// A panel stand-in for tests: owns the status notifier watcher on the session bus and
// drives the registered item the way a panel does. Commands come on standard input, one
// per line; each ends with "ok <command>" or "error <command>: <reason>" on standard
// output, after its result lines. Run it only inside dbus-run-session.
//
//   tray_panel [--no-watcher] [--timeout SECONDS]
//
// Prints "ready" once the watcher name is owned (at once with --no-watcher). Commands:
//   wait-item                 wait for a registered item: "item <bus-name> <path>"
//   props                     "<Property> <value>" lines; "IconPixmap <w>x<h> <hex>" or
//                             "IconPixmap none"
//   activate X Y | secondary-activate X Y | context-menu X Y | scroll DELTA ORIENTATION
//   layout                    "menu-item <id> <label>" for each top-level menu item
//   click LABEL               AboutToShow, then Event(id, "clicked") on the item so named
//   click-id ID               Event(ID, "clicked") with a raw dbusmenu id
//   wait-gone                 wait until the item's bus name has no owner
//   stop-watcher | start-watcher
//   sleep MS
//   exit
// Exits 0 at end of input or "exit" when every command succeeded, 1 otherwise.

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Well-known names of the StatusNotifier protocol and of the dbusmenu interface the item's menu
// uses.
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";

// Introspection data for the watcher object. Only RegisterStatusNotifierItem does any work; the
// other method is answered empty, and the properties come from watcher_property.
constexpr const char* WATCHER_XML = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Where a registered item lives: its bus name and object path.
struct Item {
  std::string bus_name;
  std::string path;
};

// All panel state is shared by the D-Bus callbacks, wait_for and the command runner on the main
// thread. Only the queue is touched by the reader thread.
struct Panel {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* watcher_info = nullptr;
  // Ownership id from g_bus_own_name_on_connection; 0 means the watcher is not running.
  guint owner = 0;
  // Object registration id for the watcher path; 0 means it is not registered.
  guint object = 0;
  // Set by the name callbacks. start_watcher waits until one of these two becomes true.
  bool watcher_owned = false;
  bool watcher_lost = false;
  // The last registered item. A new registration replaces it, so the panel tracks at most one
  // item.
  std::optional<Item> item;
  guint item_watch = 0;
  // Set when the item's bus name loses its owner. It is cleared only by forget_item.
  bool item_gone = false;
  int timeout_seconds = 60;
  // Command lines from the reader thread, as g_strdup strings freed by the queue.
  GAsyncQueue* lines = nullptr;
  // Sticky. Once any command fails, the exit status becomes 1.
  bool failed = false;
};

Panel panel;

void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

// Bus name and path joined directly, e.g. ":1.5" + "/StatusNotifierItem" gives
// ":1.5/StatusNotifierItem". Requires panel.item to be set.
std::string item_id() { return panel.item->bus_name + panel.item->path; }

void on_item_vanished(GDBusConnection*, const gchar*, gpointer) { panel.item_gone = true; }

// Clears the watch before the item so that no stale vanish callback can mark a later item gone;
// item_watch 0 means no watch.
void forget_item() {
  if (panel.item_watch != 0) {
    g_bus_unwatch_name(panel.item_watch);
    panel.item_watch = 0;
  }
  panel.item.reset();
  panel.item_gone = false;
}

void watcher_method(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer) {
  // Every other method, RegisterStatusNotifierHost included, falls through to an empty reply.
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // An object path registers the sender itself; a bus name uses the default path.
    const bool by_path = service[0] == '/';
    // Example: a path "/Tray" sent by ":1.7" gives bus ":1.7" and path "/Tray". A name "org.x"
    // gives bus "org.x" and path "/StatusNotifierItem".
    const std::string bus_name = by_path ? sender : service;
    const std::string path = by_path ? service : "/StatusNotifierItem";
    forget_item();
    panel.item.emplace(Item{bus_name, path});
    // When the watched name loses its owner, on_item_vanished marks the item gone.
    panel.item_watch =
        g_bus_watch_name_on_connection(bus, bus_name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       nullptr, &on_item_vanished, nullptr, nullptr);
    // Announces the registration with the same bus-name-plus-path string that
    // RegisteredStatusNotifierItems reports.
    g_dbus_connection_emit_signal(bus, nullptr, WATCHER_PATH, WATCHER_NAME,
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (bus_name + path).c_str()), nullptr);
  }
  // A null value replies with an empty tuple, matching the methods' lack of outputs.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* property, GError**, gpointer) {
  const std::string name = property;
  // Lists the item only while it is registered and still on the bus, so a vanished item disappears
  // from the property at once.
  if (name == "RegisteredStatusNotifierItems") {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    if (panel.item && !panel.item_gone) {
      g_variant_builder_add(&builder, "s", item_id().c_str());
    }
    return g_variant_builder_end(&builder);
  }
  if (name == "IsStatusNotifierHostRegistered") {
    // Always claims a host, so items that check for one go ahead and register.
    return g_variant_new_boolean(TRUE);
  }
  // Only ProtocolVersion remains among the declared properties; it reads 0.
  return g_variant_new_int32(0);
}

// No set-property handler, so the read-only properties cannot be written.
const GDBusInterfaceVTable WATCHER_VTABLE{&watcher_method, &watcher_property, nullptr, {}};

void on_watcher_acquired(GDBusConnection*, const gchar*, gpointer) { panel.watcher_owned = true; }

void on_watcher_lost(GDBusConnection*, const gchar*, gpointer) { panel.watcher_lost = true; }

// Runs the main loop until `done` holds or the time-out passes.
bool wait_for(const std::function<bool()>& done) {
  // timeout_seconds in microseconds, e.g. 60 s becomes 60000000.
  const gint64 deadline = g_get_monotonic_time() + gint64{panel.timeout_seconds} * 1000000;
  while (!done()) {
    if (g_get_monotonic_time() >= deadline) {
      return false;
    }
    // Wake at least every 50 ms to look at the clock.
    bool fired = false;
    // A one-shot 50 ms timer guarantees the blocking iteration below returns even when nothing
    // else happens, so the deadline is checked. If the loop woke for another reason first, the
    // timer is removed so timers do not pile up.
    const guint tick = g_timeout_add(
        50,
        [](gpointer data) {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &fired);
    // Bus callbacks run inside this iteration, which is how done() comes to see their effects.
    g_main_context_iteration(nullptr, TRUE);
    if (!fired) {
      g_source_remove(tick);
    }
  }
  return true;
}

// Registers the object before asking for the name, so calls that arrive once the name is owned
// find it. DO_NOT_QUEUE makes a taken name fail at once through the lost callback. Returns "" on
// success, or the reason.
std::string start_watcher() {
  panel.watcher_owned = false;
  panel.watcher_lost = false;
  GError* error = nullptr;
  panel.object =
      g_dbus_connection_register_object(panel.bus, WATCHER_PATH, panel.watcher_info->interfaces[0],
                                        &WATCHER_VTABLE, nullptr, nullptr, &error);
  if (panel.object == 0) {
    std::string text = error->message;
    g_error_free(error);
    return text;
  }
  panel.owner =
      g_bus_own_name_on_connection(panel.bus, WATCHER_NAME, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                   &on_watcher_acquired, &on_watcher_lost, nullptr, nullptr);
  // Fails both on time-out and when the name was lost rather than acquired.
  if (!wait_for([] { return panel.watcher_owned || panel.watcher_lost; }) || !panel.watcher_owned) {
    return "cannot own " + std::string(WATCHER_NAME);
  }
  return "";
}

// Releases the name, removes the object and forgets the item. The flush pushes out pending
// outgoing messages before the command reports ok.
void stop_watcher() {
  if (panel.owner != 0) {
    g_bus_unown_name(panel.owner);
    panel.owner = 0;
  }
  if (panel.object != 0) {
    g_dbus_connection_unregister_object(panel.bus, panel.object);
    panel.object = 0;
  }
  forget_item();
  g_dbus_connection_flush_sync(panel.bus, nullptr, nullptr);
}

// A synchronous call to the item or its menu; the reply or the error text.
GVariant* call(const std::string& path, const char* interface, const char* method,
               GVariant* parameters, std::string& error_text) {
  // Sends to the registered item's bus name, so panel.item must be set. The parameters are
  // consumed, the timeout is in milliseconds, and a null reply leaves the reason in error_text.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      panel.bus, panel.item->bus_name.c_str(), path.c_str(), interface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, panel.timeout_seconds * 1000, nullptr, &error);
  if (reply == nullptr) {
    error_text = error->message;
    g_error_free(error);
  }
  return reply;
}

GVariant* get_property(const char* name, std::string& error_text) {
  // Reads an item property through the standard Properties interface, then unwraps the variant
  // from the "(v)" reply. The caller owns the returned value.
  GVariant* reply = call(panel.item->path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", ITEM_INTERFACE, name), error_text);
  if (reply == nullptr) {
    return nullptr;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// Two lowercase digits per byte, high nibble first. 0xfe gives "fe", so the bytes 255 0 give
// "ff00".
std::string hex(const guint8* bytes, gsize size) {
  static const char* DIGITS = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (gsize i = 0; i < size; ++i) {
    text += DIGITS[bytes[i] >> 4];
    text += DIGITS[bytes[i] & 15];
  }
  return text;
}

// Prints seven properties in a fixed order and then the pixmaps. The first failing Get stops the
// command, and lines already printed stay on the output. Booleans print as true or false, strings
// and paths as their raw text, and anything else in GVariant text form.
std::string print_props() {
  std::string error;
  for (const char* name : {"Category", "Id", "Title", "Status", "IconName", "ItemIsMenu", "Menu"}) {
    GVariant* value = get_property(name, error);
    if (value == nullptr) {
      return error;
    }
    std::string text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      text = g_variant_get_boolean(value) ? "true" : "false";
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
               g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
      text = g_variant_get_string(value, nullptr);
    } else {
      gchar* printed = g_variant_print(value, FALSE);
      text = printed;
      g_free(printed);
    }
    say(std::string(name) + " " + text);
    g_variant_unref(value);
  }
  GVariant* pixmaps = get_property("IconPixmap", error);
  if (pixmaps == nullptr) {
    return error;
  }
  if (!g_variant_is_of_type(pixmaps, G_VARIANT_TYPE("a(iiay)"))) {
    g_variant_unref(pixmaps);
    return "IconPixmap is not a(iiay)";
  }
  // An empty pixmap array is reported as "IconPixmap none"; otherwise there is one line per
  // pixmap.
  if (g_variant_n_children(pixmaps) == 0) {
    say("IconPixmap none");
  }
  for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
    gsize size = 0;
    // An element size of 1 yields the raw bytes and their count without copying them.
    const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &size, 1));
    say("IconPixmap " + std::to_string(width) + "x" + std::to_string(height) + " " +
        hex(data, size));
    g_variant_unref(bytes);
  }
  g_variant_unref(pixmaps);
  return "";
}

// An empty result signals failure, with the reason left in error.
std::string menu_path(std::string& error) {
  GVariant* value = get_property("Menu", error);
  if (value == nullptr) {
    return "";
  }
  std::string path = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return path;
}

struct MenuEntry {
  gint32 id;
  std::string label;
};

// Asks for the whole layout from the root (parent 0, depth -1, all properties). Only the root's
// direct children are read: field 2 of (ia{sv}av), each child boxed in a variant. A child without
// a label gets "".
std::optional<std::vector<MenuEntry>> read_layout(std::string& error) {
  const std::string path = menu_path(error);
  if (path.empty()) {
    return std::nullopt;
  }
  // An empty, null-terminated list for the ^as argument.
  const gchar* no_names[] = {nullptr};
  GVariant* reply =
      call(path, MENU_INTERFACE, "GetLayout", g_variant_new("(ii^as)", 0, -1, no_names), error);
  if (reply == nullptr) {
    return std::nullopt;
  }
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<MenuEntry> entries;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    properties = g_variant_get_child_value(child, 1);
    const gchar* label = "";
    g_variant_lookup(properties, "label", "&s", &label);
    entries.push_back({id, label});
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  return entries;
}

std::string send_click(gint32 id) {
  std::string error;
  const std::string path = menu_path(error);
  if (path.empty()) {
    return error;
  }
  GVariant* reply =
      call(path, MENU_INTERFACE, "Event",
           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), guint32{0}), error);
  if (reply == nullptr) {
    return error;
  }
  g_variant_unref(reply);
  return "";
}

// An item is usable only while registered and still owned on the bus; otherwise this returns the
// reason.
std::string need_item() { return panel.item && !panel.item_gone ? "" : "no item is registered"; }

std::string call_item(const char* method, GVariant* parameters) {
  if (std::string missing = need_item(); !missing.empty()) {
    // The parameters arrive floating. Sinking and then unreffing them frees them, since no call
    // will consume them.
    g_variant_unref(g_variant_ref_sink(parameters));
    return missing;
  }
  std::string error;
  GVariant* reply = call(panel.item->path, ITEM_INTERFACE, method, parameters, error);
  if (reply == nullptr) {
    return error;
  }
  g_variant_unref(reply);
  return "";
}

// Runs one command; an empty result is success.
std::string run(const std::string& line) {
  // Splits the line into the first word and the rest, which keeps inner spaces so that labels
  // containing spaces still match. "activate 40 40" gives "activate" and "40 40".
  std::istringstream words(line);
  std::string command;
  words >> command;
  std::string rest;
  std::getline(words >> std::ws, rest);
  auto two_ints = [&](gint32& a, gint32& b) {
    std::istringstream in(rest);
    return static_cast<bool>(in >> a >> b);
  };

  if (command == "wait-item") {
    // Returns at once if a live item is already registered.
    if (!wait_for([] { return panel.item.has_value() && !panel.item_gone; })) {
      return "no item registered in time";
    }
    say("item " + panel.item->bus_name + " " + panel.item->path);
    return "";
  }
  if (command == "wait-gone") {
    // Succeeds immediately if the item has already vanished. It fails only when nothing was ever
    // registered since the last forget.
    if (!panel.item) {
      return "no item was registered";
    }
    if (!wait_for([] { return panel.item_gone; })) {
      return "the item is still on the bus";
    }
    say("gone");
    return "";
  }
  if (command == "props") {
    if (std::string missing = need_item(); !missing.empty()) {
      return missing;
    }
    return print_props();
  }
  if (command == "activate" || command == "secondary-activate" || command == "context-menu") {
    gint32 x = 0;
    gint32 y = 0;
    if (!two_ints(x, y)) {
      return "usage: " + command + " X Y";
    }
    const char* method = command == "activate"             ? "Activate"
                         : command == "secondary-activate" ? "SecondaryActivate"
                                                           : "ContextMenu";
    return call_item(method, g_variant_new("(ii)", x, y));
  }
  if (command == "scroll") {
    std::istringstream in(rest);
    gint32 delta = 0;
    std::string orientation;
    if (!(in >> delta >> orientation)) {
      return "usage: scroll DELTA ORIENTATION";
    }
    return call_item("Scroll", g_variant_new("(is)", delta, orientation.c_str()));
  }
  // "click" first calls AboutToShow as a panel would, then reads the layout and clicks the first
  // top-level item whose label equals rest exactly.
  if (command == "layout" || command == "click") {
    if (std::string missing = need_item(); !missing.empty()) {
      return missing;
    }
    std::string error;
    if (command == "click") {
      // A panel asks before it shows the menu; the answer does not matter here.
      const std::string path = menu_path(error);
      if (path.empty()) {
        return error;
      }
      if (GVariant* reply =
              call(path, MENU_INTERFACE, "AboutToShow", g_variant_new("(i)", 0), error)) {
        g_variant_unref(reply);
      }
    }
    auto entries = read_layout(error);
    if (!entries) {
      return error;
    }
    if (command == "layout") {
      for (const MenuEntry& entry : *entries) {
        say("menu-item " + std::to_string(entry.id) + " " + entry.label);
      }
      return "";
    }
    for (const MenuEntry& entry : *entries) {
      if (entry.label == rest) {
        return send_click(entry.id);
      }
    }
    return "no menu item labelled " + rest;
  }
  if (command == "click-id") {
    if (std::string missing = need_item(); !missing.empty()) {
      return missing;
    }
    // A non-numeric id becomes 0 through atoi.
    return send_click(std::atoi(rest.c_str()));
  }
  if (command == "stop-watcher") {
    stop_watcher();
    return "";
  }
  if (command == "start-watcher") {
    // Refuses a second start while a name ownership is still held.
    if (panel.owner != 0) {
      return "the watcher is running";
    }
    return start_watcher();
  }
  if (command == "sleep") {
    // Converts milliseconds to microseconds. The sleep runs through wait_for so that bus calls are
    // still served, and it is cut short at the panel time-out.
    const gint64 until = g_get_monotonic_time() + gint64{std::atoi(rest.c_str())} * 1000;
    wait_for([until] { return g_get_monotonic_time() >= until; });
    return "";
  }
  return "unknown command";
}

// Blocking reads happen on this thread so that the main loop keeps serving D-Bus in the meantime.
// The wakeup makes the main thread's blocking iteration return and drain the queue. End of input
// queues "exit", so the panel ends with its status.
void read_input() {
  std::string line;
  while (std::getline(std::cin, line)) {
    g_async_queue_push(panel.lines, g_strdup(line.c_str()));
    g_main_context_wakeup(nullptr);
  }
  g_async_queue_push(panel.lines, g_strdup("exit"));
  g_main_context_wakeup(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  bool with_watcher = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-watcher") {
      with_watcher = false;
    } else if (arg == "--timeout" && i + 1 < argc) {
      panel.timeout_seconds = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: tray_panel [--no-watcher] [--timeout SECONDS]\n";
      return 2;
    }
  }
  // Without a session bus address the test would reach the wrong bus or none at all, so the
  // program stops with status 2.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    std::cerr << "tray_panel: DBUS_SESSION_BUS_ADDRESS is not set; run inside dbus-run-session\n";
    return 2;
  }
  GError* error = nullptr;
  panel.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (panel.bus == nullptr) {
    std::cerr << "tray_panel: " << error->message << '\n';
    return 2;
  }
  // start_watcher registers the first interface parsed here.
  panel.watcher_info = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
  if (with_watcher) {
    if (std::string failure = start_watcher(); !failure.empty()) {
      std::cerr << "tray_panel: " << failure << '\n';
      return 2;
    }
  }
  say("ready");

  panel.lines = g_async_queue_new_full(g_free);
  std::thread reader(read_input);
  // Detached because the reader may stay blocked in getline. _exit ends the process regardless.
  reader.detach();
  while (true) {
    // Blocks until some event or a wakeup from the reader, then handles every queued line in
    // order.
    g_main_context_iteration(nullptr, TRUE);
    while (auto* raw = static_cast<gchar*>(g_async_queue_try_pop(panel.lines))) {
      const std::string line = raw;
      g_free(raw);
      if (line.empty()) {
        continue;
      }
      if (line == "exit") {
        say("ok exit");
        std::cout.flush();
        // Standard output is flushed first because _exit skips stdio flushing and destructors.
        // Skipping them also means the blocked reader thread does not hold up the exit.
        _exit(panel.failed ? 1 : 0);
      }
      const std::string failure = run(line);
      if (failure.empty()) {
        say("ok " + line);
      } else {
        // Records the failure for the exit status and keeps going, so later commands still run.
        panel.failed = true;
        say("error " + line + ": " + failure);
      }
    }
  }
}

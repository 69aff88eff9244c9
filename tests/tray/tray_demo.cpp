// Shows the tray icon with the program's two menu items and reports what happens, for
// the tray tests. Run it under a display and inside dbus-run-session.
//
//   tray_demo [--icon WxH | --no-icon | --icon-mismatch]
//
// Standard output, one line each: "ready"; "backend none|sni|status-icon" when that
// changes (it starts at none); "event <id>" per menu activation; "menu shown X Y W H" and "menu
// hidden"; "status-icon embedded X Y W H" and "status-icon unembedded". Standard input: "remove"
// (answers "removed"), "popdown", "exit". The --icon pattern: pixel (x, y) is red x, green y, blue
// 0x80, alpha 0xff - x.

#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "appshell/gtk/tray/gtk_tray_icon.h"
#include "appshell/tray_icon.h"

namespace {

using albumeer::appshell::Image;
using albumeer::appshell::gtk_tray::GtkTrayIcon;
using albumeer::appshell::gtk_tray::TrayBackend;

// Owns the tray for the whole run so that "remove" on standard input can reach it. gtk_tray_icon
// points at the same object viewed as the GTK class.
std::unique_ptr<albumeer::appshell::TrayIcon> tray;
// Null when the cast in main fails. Every reporter then answers none, hidden or unembedded.
GtkTrayIcon* gtk_tray_icon = nullptr;

// Flushes after each line so that a test reading the pipe sees each report at once, not when the
// buffer fills.
void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

std::string rect_text(int x, int y, int width, int height) {
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
         std::to_string(height);
}

// Fills width*height pixels row by row, four RGBA bytes each. Channels wrap at 256 through the
// uint8 cast. Example: pixel (2, 1) gives 02 01 80 fd.
Image pattern(std::uint32_t width, std::uint32_t height) {
  Image image{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      image.rgba.push_back(static_cast<std::uint8_t>(x));
      image.rgba.push_back(static_cast<std::uint8_t>(y));
      image.rgba.push_back(0x80);
      image.rgba.push_back(static_cast<std::uint8_t>(0xff - x));
    }
  }
  return image;
}

// Holds the last value printed for each state. The starting values match the demo's documented
// start, so poll prints a line only once something really differs.
struct Seen {
  std::string backend = "none";
  std::string menu = "hidden";
  std::string status_icon = "unembedded";
};
Seen seen;

// A null icon and TrayBackend::none both give "none".
std::string backend_text() {
  if (gtk_tray_icon == nullptr) {
    return "none";
  }
  switch (gtk_tray_icon->backend()) {
    case TrayBackend::status_notifier_item:
      return "sni";
    case TrayBackend::status_icon:
      return "status-icon";
    case TrayBackend::none:
      break;
  }
  return "none";
}

// The menu counts as shown only while its toplevel has a GdkWindow and is mapped. The rectangle is
// that window's screen origin and size, which the tests compare with the point they asked for.
std::string menu_text() {
  if (gtk_tray_icon == nullptr) {
    return "hidden";
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(gtk_tray_icon->popup_menu().widget()));
  GdkWindow* window = toplevel != nullptr ? gtk_widget_get_window(toplevel) : nullptr;
  if (window == nullptr || !gtk_widget_get_mapped(toplevel)) {
    return "hidden";
  }
  int x = 0;
  int y = 0;
  gdk_window_get_origin(window, &x, &y);
  return "shown " + rect_text(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
}

// Reports embedded only when GTK says the status icon is embedded and returns a geometry wider
// than one pixel. A 1-pixel-wide area reads as unembedded.
std::string status_icon_text() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = gtk_tray_icon != nullptr ? gtk_tray_icon->status_icon_widget() : nullptr;
  GdkRectangle area{};
  if (icon == nullptr || !gtk_status_icon_is_embedded(icon) ||
      !gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr) || area.width <= 1) {
    return "unembedded";
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return "embedded " + rect_text(area.x, area.y, area.width, area.height);
}

// Runs every 20 ms and prints only transitions. The output is therefore a log of changes, e.g. a
// single "backend sni" however many polls see it.
gboolean poll(gpointer) {
  auto report = [](std::string& last, const std::string& now, const std::string& prefix) {
    if (now != last) {
      last = now;
      say(prefix + now);
    }
  };
  report(seen.backend, backend_text(), "backend ");
  report(seen.menu, menu_text(), "menu ");
  report(seen.status_icon, status_icon_text(), "status-icon ");
  return G_SOURCE_CONTINUE;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* raw = nullptr;
  gsize length = 0;
  // End of input, a read error or a partial read all end the process with status 0. Closing the
  // pipe therefore stops the demo.
  if (g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    std::exit(0);
  }
  std::string line(raw, length);
  g_free(raw);
  // Strips any trailing CR/LF, so "exit\r\n" still matches "exit".
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  if (line == "remove") {
    // "removed" follows remove(). The backend change that follows is printed by the next poll, not
    // here.
    tray->remove();
    say("removed");
  } else if (line == "popdown" && gtk_tray_icon != nullptr) {
    gtk_tray_icon->popup_menu().popdown();
  } else if (line == "exit") {
    std::exit(0);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // With no options the icon is the 4x3 pattern.
  std::optional<Image> icon = pattern(4, 3);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    unsigned width = 0;
    unsigned height = 0;
    // "--icon" without a parsable WxH falls through to the usage error. "0x0" parses and yields an
    // empty image.
    if (arg == "--icon" && i + 1 < argc &&
        std::sscanf(argv[i + 1], "%ux%u", &width, &height) == 2) {
      icon = pattern(width, height);
      ++i;
    } else if (arg == "--no-icon") {
      icon.reset();
    } else if (arg == "--icon-mismatch") {
      icon = pattern(4, 3);
      // Drops one byte, leaving 47 bytes where 4x3 RGBA needs 48.
      icon->rgba.pop_back();
    } else {
      std::cerr << "usage: tray_demo [--icon WxH | --no-icon | --icon-mismatch]\n";
      return 2;
    }
  }

  // Menu order is the "gallery" item, then the "quit" item. Each activation prints "event <id>"
  // through the callback.
  auto created = albumeer::appshell::create_tray_icon(
      icon, {{"gallery", "打开相册"}, {"quit", "退出"}},
      [](std::string_view id) { say("event " + std::string(id)); });
  if (!created) {
    std::cerr << "tray_demo: " << created.error() << '\n';
    return 1;
  }
  tray = std::move(*created);
  gtk_tray_icon = dynamic_cast<GtkTrayIcon*>(tray.get());
  say("ready");

  // Watches descriptor 0. G_IO_HUP makes a closed pipe call on_input too, and its failed read
  // exits.
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), &on_input, nullptr);
  g_timeout_add(20, &poll, nullptr);
  gtk_main();
  return 0;
}

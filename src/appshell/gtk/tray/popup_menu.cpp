// The tray's popup menu as a GtkMenu.
#include "appshell/gtk/tray/popup_menu.h"

#include <utility>

namespace albumeer::appshell::gtk_tray {

// Each item gets an Entry holding this menu and the item's id, passed as the signal's data.
// Entries live behind unique_ptr so their addresses stay fixed while the vector grows. The sink
// reference makes this object the menu's owner.
PopupMenu::PopupMenu(const std::vector<TrayMenuItem>& items,
                     std::function<void(const std::string& id)> on_activate)
    : menu_(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))), on_activate_(std::move(on_activate)) {
  for (const TrayMenuItem& item : items) {
    entries_.push_back(std::make_unique<Entry>(Entry{this, item.id}));
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    g_signal_connect(widget, "activate", G_CALLBACK(&PopupMenu::on_item_activate),
                     entries_.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    gtk_widget_show(widget);
  }
}

// Destroying the widget first detaches its items; the unref then drops the reference taken by the
// sink in the constructor.
PopupMenu::~PopupMenu() {
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

void PopupMenu::popup_at(int x, int y) {
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) {
    return;
  }
  GdkWindow* root = gdk_screen_get_root_window(screen);
  // A request over D-Bus comes without an input event; the menu still needs one to know
  // which seat to grab.
  GdkEvent* trigger = gtk_get_current_event();
  // With no current event, a secondary-button press on the root window is built by hand and given
  // the default seat's pointer as its device.
  if (trigger == nullptr) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(root));
    trigger->button.send_event = TRUE;
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = GDK_BUTTON_SECONDARY;
    GdkDisplay* display = gdk_screen_get_display(screen);
    gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  }
  // A 1x1 rectangle at the point, with the menu's south-west corner placed at the rectangle's
  // north-west. For (100, 50), the menu's bottom-left lands at (100, 50) and the menu extends
  // upward.
  const GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu_), root, &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_SOUTH_WEST, trigger);
  // Both a copy from gtk_get_current_event and a built event are owned here, so each path frees it
  // once.
  gdk_event_free(trigger);
}

void PopupMenu::popdown() { gtk_menu_popdown(GTK_MENU(menu_)); }

// The Entry points back to its menu, so a static callback reaches on_activate_ with the item's id.
void PopupMenu::on_item_activate(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->owner->on_activate_) {
    entry->owner->on_activate_(entry->id);
  }
}

}  // namespace albumeer::appshell::gtk_tray

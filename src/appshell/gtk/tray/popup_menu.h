// The tray's popup menu as a GtkMenu.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appshell/tray_icon.h"

namespace albumeer::appshell::gtk_tray {

// The tray's popup menu as a GtkMenu, for the context-menu request and the status icon.
class PopupMenu {
 public:
  PopupMenu(const std::vector<TrayMenuItem>& items,
            std::function<void(const std::string& id)> on_activate);
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Opens the menu with its bottom-left corner at (x, y) in screen coordinates.
  void popup_at(int x, int y);
  void popdown();

  GtkMenu* widget() const { return GTK_MENU(menu_); }

 private:
  struct Entry {
    PopupMenu* owner;
    std::string id;
  };
  static void on_item_activate(GtkMenuItem* item, gpointer data);

  GtkWidget* menu_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::function<void(const std::string& id)> on_activate_;
};

}  // namespace albumeer::appshell::gtk_tray

// The tray menu's activations, handed to the handler from the main loop in order.
#pragma once

#include <glib.h>

#include <functional>
#include <list>
#include <string>
#include <string_view>

namespace albumeer::appshell::gtk_tray {

// Hands menu activations to the handler from the main loop, one idle callback each and in
// order, so the handler never runs inside a GTK or D-Bus callback of the tray itself.
class MenuEventQueue {
 public:
  explicit MenuEventQueue(std::function<void(std::string_view id)> handler);
  ~MenuEventQueue();
  MenuEventQueue(const MenuEventQueue&) = delete;
  MenuEventQueue& operator=(const MenuEventQueue&) = delete;

  void post(std::string id);
  // Drops what is pending; later posts are ignored.
  void close();

 private:
  struct Pending {
    MenuEventQueue* queue;
    std::string id;
    guint source = 0;
  };
  static gboolean dispatch(gpointer data);

  std::function<void(std::string_view id)> handler_;
  std::list<Pending*> pending_;
  bool closed_ = false;
};

}  // namespace albumeer::appshell::gtk_tray

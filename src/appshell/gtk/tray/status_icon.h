// The XEmbed status icon, for sessions without a status notifier watcher.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "appshell/image.h"

namespace albumeer::appshell::gtk_tray {

// The XEmbed tray icon used when no status notifier watcher is on the bus. Only the
// right button does something: released over the icon, it asks for the popup menu at the
// cursor (screen coordinates).
class StatusIcon {
 public:
  StatusIcon(const std::optional<Image>& image, std::function<void(int x, int y)> on_popup_menu);
  ~StatusIcon();
  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  void set_visible(bool visible);
  bool visible() const;
  GtkStatusIcon* widget() const { return icon_; }

 private:
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data);

  GtkStatusIcon* icon_;
  std::function<void(int x, int y)> on_popup_menu_;
};

}  // namespace albumeer::appshell::gtk_tray

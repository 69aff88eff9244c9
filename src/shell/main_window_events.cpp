/*
 * Turns a close of the "main" window into a hide; a failed hide is ignored.
 */
#include "shell/main_window_events.h"

namespace albumeer::shell {

void on_main_window_event(appshell::WebWindow& window, appshell::WindowEvent& event) {
  if (window.label() != MAIN_WINDOW_LABEL) return;
  if (event.kind() != appshell::WindowEventKind::close_requested) return;
  event.prevent_close();
  (void)window.hide();
}

}  // namespace albumeer::shell

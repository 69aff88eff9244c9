#pragma once

#include "appshell/web_window.h"
#include "appshell/window_event.h"

namespace albumeer::shell {

inline constexpr char MAIN_WINDOW_LABEL[] = "main";

// The program's only window-event listener: a close request of the window labelled exactly
// "main" hides it instead. Main thread.
void on_main_window_event(appshell::WebWindow& window, appshell::WindowEvent& event);

}  // namespace albumeer::shell

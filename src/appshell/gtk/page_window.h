// The plain windows that pages open for themselves, one for each press of the user's.
#pragma once

#include <webkit2/webkit2.h>

namespace albumeer::appshell::gtk {

// Lets the view's page open new windows (a link with a target, window.open, the context menu):
// one for each press of a button or a key on the view, each a plain window of its own that
// loads the address asked for, without the program's window settings, without the page API
// and without a handle for the page (window.open gives null).
void open_page_windows(WebKitWebView* view);

}  // namespace albumeer::appshell::gtk

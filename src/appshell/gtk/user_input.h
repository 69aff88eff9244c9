// The user's presses on a view, counted for what a page may start only on the user's request.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>

namespace albumeer::appshell::gtk {

// Counts the user's presses of a mouse button or a key on the view, from now on.
void count_user_presses(WebKitWebView* view);

// How many there were so far: what a page may start only on the user's request (a window,
// a download after a refused one) waits for this to grow.
std::size_t user_presses(WebKitWebView* view);

}  // namespace albumeer::appshell::gtk

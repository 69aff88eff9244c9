#pragma once

#include <webkit2/webkit2.h>

namespace albumeer::appshell::gtk {

// Every download of the context's pages asks the user where to save it, in a save dialog
// modal to the window that started it; a dismissed dialog cancels the download.
void prompt_for_downloads(WebKitWebContext* context);

}  // namespace albumeer::appshell::gtk

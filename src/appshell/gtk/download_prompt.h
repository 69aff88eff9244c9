// Downloads' save dialogs: one at a time, and none again for a page until the user presses.
#pragma once

#include <webkit2/webkit2.h>

namespace albumeer::appshell::gtk {

// Every download of the context's pages asks the user where to save it, in a save dialog
// modal to the window that started it; a dismissed dialog cancels the download. One dialog at
// a time: a download asked for while one is open is cancelled, and so is a page's download
// after the user dismissed its dialog, until the user presses a button or key on the page.
void prompt_for_downloads(WebKitWebContext* context);

}  // namespace albumeer::appshell::gtk

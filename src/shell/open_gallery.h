#pragma once

#include "appshell/command_call.h"

namespace albumeer::shell {

// The body of the command "open_gallery" (argument `url`): replies null once the gallery
// window is opened or navigated, or the error text. Runs on a TaskPool worker.
void open_gallery(appshell::CommandCall& call);

}  // namespace albumeer::shell

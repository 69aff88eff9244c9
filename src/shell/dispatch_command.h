#pragma once

#include "appshell/command_call.h"

namespace albumeer::shell {

// The program's command dispatch: for "install_update", "open_gallery" and "check_update"
// (exact bytes) it moves the call into one command task and answers true; any other name
// answers false and leaves the call unanswered. Main thread; never blocks.
bool dispatch_command(appshell::CommandCall& call);

}  // namespace albumeer::shell

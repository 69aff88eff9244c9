#pragma once

#include "appshell/command_call.h"
#include "updater/updater_options.h"

namespace albumeer::updater {

// Command body of "install_update": downloads and verifies the installer, hands it over and
// asks for the exit, then replies null; otherwise replies the first failure's text.
void install_update(appshell::CommandCall& call);
// The same with test settings for its client.
void install_update_with(appshell::CommandCall& call, const UpdaterOptions& options);

}  // namespace albumeer::updater

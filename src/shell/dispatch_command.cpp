/*
 * Routes a command call by name to the gallery handler and, in builds with the updater, to the
 * update handlers, running the matching body as a spawned command task.
 */
#include "shell/dispatch_command.h"

#include <array>
#include <string_view>

#include "appshell/command_task.h"
#include "shell/open_gallery.h"

#ifdef ALBUMEER_HAVE_UPDATER
#include "updater/check_update.h"
#include "updater/install_update.h"
#endif

namespace albumeer::shell {
namespace {

struct Command {
  std::string_view name;
  void (*body)(appshell::CommandCall&);
};

// Searched in this order; the updater entries exist only when ALBUMEER_HAVE_UPDATER is defined.
constexpr auto COMMANDS = std::to_array<Command>({
#ifdef ALBUMEER_HAVE_UPDATER
    {"install_update", &updater::install_update},
#endif
    {"open_gallery", &open_gallery},
#ifdef ALBUMEER_HAVE_UPDATER
    {"check_update", &updater::check_update},
#endif
});

}  // namespace

// On a match the call is moved into the task, so the caller must not use it afterwards; with no
// match it is left untouched and false is returned.
bool dispatch_command(appshell::CommandCall& call) {
  for (const auto& command : COMMANDS) {
    if (call.command == command.name) {
      appshell::spawn_command_task(command.body, std::move(call));
      return true;
    }
  }
  return false;
}

}  // namespace albumeer::shell

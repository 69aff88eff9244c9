/*
 * Moves a page's command call into a pool task that runs its body.
 */
#include "appshell/command_task.h"

namespace albumeer::appshell {

void spawn_command_task(CommandBody body, CommandCall call, TaskPool& pool) {
  pool.spawn([body = std::move(body), call = std::move(call)]() mutable { body(call); });
}

}  // namespace albumeer::appshell

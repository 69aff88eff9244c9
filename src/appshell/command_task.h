#pragma once

#include <functional>

#include "appshell/command_call.h"
#include "appshell/task_pool.h"

namespace albumeer::appshell {

// A command body owns its call and gives exactly one reply through reply_to_page.
using CommandBody = std::function<void(CommandCall& call)>;

// Moves the call into one task that runs the body, and lets go of the task at once.
void spawn_command_task(CommandBody body, CommandCall call, TaskPool& pool = TaskPool::shared());

}  // namespace albumeer::appshell

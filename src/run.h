#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "appshell/app_shell.h"
#include "appshell/app_shell_builder.h"
#include "context/app_context.h"
#include "context/assets/asset_table.h"

namespace albumeer {

inline constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;
inline constexpr int START_FAILURE_EXIT_CODE = 101;
inline constexpr char START_FAILURE_MESSAGE[] = "error while running Albumeer";
inline constexpr char CONTEXT_THREAD_FAILURE_MESSAGE[] = "unable to create thread with 8MiB stack";
inline constexpr char CONTEXT_CREATION_FAILURE_MESSAGE[] =
    "failed to create the generated application context\n";
// At most 15 characters: the name the system keeps for a thread.
inline constexpr char CONTEXT_THREAD_NAME[] = "context-builder";

// Wires the program into the AppShell, builds the AppContext on the start-up thread, builds
// the AppShell and hands the main thread to its event loop. Does not return.
[[noreturn]] void run();

// Replacement points for test-only builds of the program; the program itself uses none.
struct RunHooks {
  std::function<context::AppContext(context::AssetTable)> build_context;
  std::function<void(appshell::AppShellSettings&)> adjust_settings;
  // Runs after the setup step succeeded; an error fails the setup step.
  std::function<std::expected<void, std::string>(std::shared_ptr<appshell::AppShell>)> after_setup;
};
[[noreturn]] void run_with(RunHooks hooks);

// The shell's settings made from the AppContext, which they keep.
appshell::AppShellSettings shell_settings(std::shared_ptr<context::AppContext> context);

}  // namespace albumeer

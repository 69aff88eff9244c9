/*
 * Starts the program: it builds the AppContext on a thread of its own with a fixed stack size,
 * turns the context into AppShell settings, builds the shell and hands the main thread to its
 * event loop. shell_settings moves the access checker into a shared pointer held by the command
 * gate, and the rest of the context into a shared const state held by the local asset server and
 * by settings.state, so the context lives as long as the shell keeps those. run_with lets test
 * builds swap the context builder, adjust the settings and add a setup step after the tray. A
 * failed start prints a message and exits with START_FAILURE_EXIT_CODE.
 */
#include "run.h"

#include <build_settings.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include "appshell/builtin_groups.h"
#include "context/access_rule.h"
#include "context/app_paths.h"
#include "context/assets/embedded_assets.h"
#include "context/assets/serve_local_asset.h"
#include "context/build_app_context.h"
#include "shell/dispatch_command.h"
#include "shell/main_window_events.h"
#include "shell/tray.h"

namespace albumeer {
namespace {

// std::_Exit skips atexit handlers and static destructors; std::endl flushes the message first.
[[noreturn]] void fail_start(const std::string& message) {
  std::cerr << message << std::endl;
  std::_Exit(START_FAILURE_EXIT_CODE);
}

// build consumes assets by move; result stays empty when build throws, which is how the waiting
// thread learns of the failure.
struct ContextJob {
  std::function<context::AppContext(context::AssetTable)> build;
  context::AssetTable assets;
  std::optional<context::AppContext> result;
};

// An exception leaving a thread body would call std::terminate, so every exception is caught here,
// logged, and turned into an empty result.
void* build_context_thread(void* data) {
  auto& job = *static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), CONTEXT_THREAD_NAME);
  try {
    job.result.emplace(job.build(std::move(job.assets)));
  } catch (const std::exception& error) {
    std::cerr << "thread '" << CONTEXT_THREAD_NAME << "' failed: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "thread '" << CONTEXT_THREAD_NAME << "' failed" << std::endl;
  }
  return nullptr;
}

// Runs the build on a thread of its own with an 8 MiB stack and waits for it.
context::AppContext build_on_context_thread(ContextJob& job) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_SIZE);
  pthread_t thread{};
  // The thread is only created when the stack size was accepted; otherwise error already holds the
  // failure.
  if (error == 0) error = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  // fail_start does not return, so pthread_join below never sees a thread that was not created.
  if (error != 0) {
    fail_start(std::string(CONTEXT_THREAD_FAILURE_MESSAGE) + ": " + std::strerror(error));
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fputs(CONTEXT_CREATION_FAILURE_MESSAGE, stderr);
    std::fflush(stderr);
    std::_Exit(START_FAILURE_EXIT_CODE);
  }
  // The context is moved out, leaving a moved-from value in the job.
  return std::move(*job.result);
}

appshell::WebWindowSpec window_spec(const context::WindowSpec& spec) {
  appshell::WebWindowSpec out;
  out.label = spec.label;
  // Any kind other than external becomes an app URL.
  out.url = spec.url.kind == context::WindowUrl::Kind::external
                ? appshell::WebviewUrl::external(spec.url.value)
                : appshell::WebviewUrl::app(spec.url.value);
  out.title = spec.title;
  out.user_agent = spec.user_agent;
  out.inner_size = appshell::LogicalSize{spec.width, spec.height};
  // A minimum size is set only when both minimum width and height are given; one alone is ignored.
  if (spec.min_width && spec.min_height) {
    out.min_inner_size = appshell::LogicalSize{*spec.min_width, *spec.min_height};
  }
  out.visible = spec.visible;
  out.focused = spec.focus;
  out.resizable = spec.resizable;
  out.maximizable = spec.maximizable;
  out.center = spec.center;
  return out;
}

// The break falls through to the return after the switch, so a value outside the listed
// enumerators also maps to command_not_found.
context::GroupOutcome group_outcome(appshell::GroupRoute route) {
  switch (route) {
    case appshell::GroupRoute::handled:
      return context::GroupOutcome::handled;
    case appshell::GroupRoute::group_not_found:
      return context::GroupOutcome::group_not_found;
    case appshell::GroupRoute::command_not_found:
      break;
  }
  return context::GroupOutcome::command_not_found;
}

}  // namespace

appshell::AppShellSettings shell_settings(std::shared_ptr<context::AppContext> context) {
  appshell::AppShellSettings settings;
  for (const auto& spec : context->config.windows) {
    // Windows whose create flag is false are not passed to the shell.
    if (spec.create) settings.windows.push_back(window_spec(spec));
  }
  settings.default_window_icon = context->default_window_icon;
  // When no local data directory can be found, the shell gets an empty path.
  settings.data_directory =
      context::AppPaths::local_data_directory(context->config.identifier).value_or("");
  // The lock around the access checker lives with the shell; the checker moves there.
  auto checker =
      std::make_shared<const context::GuardedAccessChecker>(std::move(context->access_checker));
  // For each call, the gate builds routes from the shell's dispatch plus the built-in groups, then
  // handle_command_call checks the call against the shared checker with the given invoke key.
  settings.gate = [checker](appshell::CommandCall call, std::string_view invoke_key,
                            const appshell::CommandDispatch& dispatch) {
    const context::CommandRoutes routes{
        dispatch, [](std::string_view group, appshell::CommandCall& call) {
          return group_outcome(appshell::route_builtin_group(group, call));
        }};
    context::handle_command_call(std::move(call), *checker, invoke_key, routes);
  };
  std::shared_ptr<const context::AppContext> state = std::move(context);
  // The lambda holds its own copy of the shared pointer, so the context outlives any caller of
  // serve_local.
  settings.serve_local = [state](std::string_view url) {
    auto answer = context::serve_local_asset(state->assets, url);
    return appshell::LocalResponse{answer.status, std::move(answer.headers),
                                   std::move(answer.body)};
  };
  // The launcher page opens the gallery at every start, at this origin unless its storage
  // names another.
  settings.expected_origin = build::DEFAULT_SERVER_ORIGIN;
  settings.state = state;
  return settings;
}

void run() { run_with({}); }

void run_with(RunHooks hooks) {
  appshell::AppShellBuilder builder;
  builder.command_dispatch(shell::dispatch_command);
  builder.add_window_event_listener(shell::on_main_window_event);
  if (hooks.after_setup) {
    // The hook runs only when the tray setup succeeded; a tray error is returned unchanged and the
    // hook never runs.
    builder.setup([after = hooks.after_setup](
                      std::shared_ptr<appshell::AppShell> app) -> std::expected<void, std::string> {
      auto done = shell::setup_tray(app);
      if (!done) return done;
      return after(std::move(app));
    });
  } else {
    builder.setup(shell::setup_tray);
  }

  // A hook-supplied builder replaces build_app_context; the embedded assets are handed to
  // whichever builder runs.
  ContextJob job{hooks.build_context ? hooks.build_context : context::build_app_context,
                 context::embedded_assets(), std::nullopt};
  // Blocks until the build thread ends, so the context is complete before any shell settings
  // exist.
  auto context = std::make_shared<context::AppContext>(build_on_context_thread(job));

  auto settings = shell_settings(std::move(context));
  // The hook runs after the settings are built and before the shell uses them, so it can replace
  // any field, the gate and serve_local included.
  if (hooks.adjust_settings) hooks.adjust_settings(settings);
  auto shell = std::move(builder).build(std::move(settings));
  if (!shell) fail_start(std::string(START_FAILURE_MESSAGE) + ": " + shell.error());
  (*shell)->run([](appshell::RunEvent&) {});
  std::abort();  // run() does not return
}

}  // namespace albumeer

#pragma once

#include <any>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appshell/app_shell.h"
#include "appshell/command_call.h"
#include "appshell/image.h"
#include "appshell/web_window.h"
#include "appshell/web_window_builder.h"
#include "appshell/window_event.h"

namespace albumeer::appshell {

// The program's command dispatch: true when it took the call over (it may then move out of
// the call), false when no command of that name exists.
using CommandDispatch = std::function<bool(CommandCall& call)>;
using WindowEventListener = std::function<void(WebWindow& window, WindowEvent& event)>;
using SetupStep = std::function<std::expected<void, std::string>(std::shared_ptr<AppShell> app)>;

// One answer of the local origin.
struct LocalResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, Content-Type included
  std::vector<std::uint8_t> body;
};

// The rule that every page call passes: it gets the call, the process's invoke key and the
// program's dispatch, and replies through the call or hands it on. Main thread.
using CommandGate = std::function<void(CommandCall call, std::string_view invoke_key,
                                       const CommandDispatch& dispatch)>;

// What the shell is built from, in its own terms.
struct AppShellSettings {
  // Created hidden or shown, in order, when the event loop is ready.
  std::vector<WebWindowSpec> windows;
  std::optional<Image> default_window_icon;
  // The web views' profile (local storage, cookies, caches); empty: the platform's default.
  std::string data_directory;
  // Answers a request on the local origin from its full URL; runs on a TaskPool worker.
  std::function<LocalResponse(std::string_view url)> serve_local;
  CommandGate gate;
  // An origin a window is expected to open soon after start; the shell connects to it ahead
  // of time (no request is sent). Empty: none.
  std::string expected_origin;
  // What AppShell::state<T>() returns: a std::shared_ptr<const T>.
  std::any state;
};

class RunEvent {
 public:
  enum class Kind { ready, exit_requested };
  RunEvent(Kind kind, int code) : kind_(kind), code_(code) {}
  Kind kind() const { return kind_; }
  int exit_code() const { return code_; }
  // For exit_requested: keeps the program running.
  void prevent_exit() { prevented_ = true; }
  bool exit_prevented() const { return prevented_; }

 private:
  Kind kind_;
  int code_;
  bool prevented_ = false;
};
using RunEventCallback = std::function<void(RunEvent& event)>;

class BuiltAppShell;

// Starts with the platform's defaults: no command of the program's, no window-event
// listener, a setup step that succeeds.
class AppShellBuilder {
 public:
  AppShellBuilder();

  AppShellBuilder& command_dispatch(CommandDispatch dispatch);
  AppShellBuilder& add_window_event_listener(WindowEventListener listener);
  AppShellBuilder& setup(SetupStep step);

  // Takes over the settings; the error is a diagnostic text (for example, no display).
  std::expected<std::unique_ptr<BuiltAppShell>, std::string> build(AppShellSettings settings) &&;

 private:
  CommandDispatch dispatch_;
  std::vector<WindowEventListener> listeners_;
  SetupStep setup_;
};

// The built application, ready to take over the main thread.
class BuiltAppShell {
 public:
  virtual ~BuiltAppShell() = default;
  // Hands the main thread to the event loop; the process ends through AppShell::exit or a
  // failed setup (exit code 101).
  [[noreturn]] virtual void run(RunEventCallback on_event) = 0;
  virtual std::shared_ptr<AppShell> app() = 0;
};

}  // namespace albumeer::appshell

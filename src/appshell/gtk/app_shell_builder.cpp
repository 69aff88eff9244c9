// The builder's GTK side: GTK's start without the command line, and the shell it builds.
#include "appshell/app_shell_builder.h"

#include <gtk/gtk.h>

#include "appshell/gtk/gtk_app_shell.h"

namespace albumeer::appshell {
namespace {

// Adapts the GTK shell to BuiltAppShell: run hands control to the shell's loop and never returns,
// and app exposes the same shell as the generic AppShell.
class GtkBuiltAppShell : public BuiltAppShell {
 public:
  explicit GtkBuiltAppShell(std::shared_ptr<gtk::GtkAppShell> shell) : shell_(std::move(shell)) {}
  [[noreturn]] void run(RunEventCallback on_event) override { shell_->run(std::move(on_event)); }
  std::shared_ptr<AppShell> app() override { return shell_; }

 private:
  std::shared_ptr<gtk::GtkAppShell> shell_;
};

}  // namespace

// With no setters called, every command is refused because the dispatch returns false for each
// call, and setup succeeds without doing anything, so the builder still builds a working shell.
AppShellBuilder::AppShellBuilder()
    : dispatch_([](CommandCall&) { return false; }),
      setup_([](std::shared_ptr<AppShell>) { return std::expected<void, std::string>(); }) {}

AppShellBuilder& AppShellBuilder::command_dispatch(CommandDispatch dispatch) {
  dispatch_ = std::move(dispatch);
  return *this;
}

AppShellBuilder& AppShellBuilder::add_window_event_listener(WindowEventListener listener) {
  listeners_.push_back(std::move(listener));
  return *this;
}

AppShellBuilder& AppShellBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

// Callable only on an rvalue builder because it moves the dispatch, listeners and setup into the
// shell. The builder is spent once this returns.
std::expected<std::unique_ptr<BuiltAppShell>, std::string> AppShellBuilder::build(
    AppShellSettings settings) && {
  // The command line is not the program's input: GTK gets none of it.
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("failed to initialize GTK: no display could be opened");
  }
  // make_shared is required: the shell calls shared_from_this in exit, start and build_web_window.
  auto shell = std::make_shared<gtk::GtkAppShell>(std::move(settings), std::move(dispatch_),
                                                  std::move(listeners_), std::move(setup_));
  return std::make_unique<GtkBuiltAppShell>(std::move(shell));
}

}  // namespace albumeer::appshell

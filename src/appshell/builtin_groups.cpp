/*
 * Routes one built-in command: a group outside BUILTIN_GROUPS is unknown, and only the window
 * group has commands, found by name in a table of member-function pointers. For those, the label
 * argument is read, the window is looked up through the app and the operation runs; every path
 * that returns handled has replied to the page once.
 */
#include "appshell/builtin_groups.h"

#include <algorithm>

#include "appshell/app_shell.h"
#include "appshell/command_args.h"

namespace albumeer::appshell {
namespace {

using WindowOperation = WindowResult (WebWindow::*)();

struct WindowCommand {
  std::string_view name;
  WindowOperation operation;
};

constexpr std::array<WindowCommand, 4> WINDOW_COMMANDS = {{
    {"center", &WebWindow::center},
    {"show", &WebWindow::show},
    {"set_focus", &WebWindow::set_focus},
    {"hide", &WebWindow::hide},
}};

}  // namespace

GroupRoute route_builtin_group(std::string_view group, CommandCall& call) {
  if (std::ranges::find(BUILTIN_GROUPS, group) == BUILTIN_GROUPS.end()) {
    return GroupRoute::group_not_found;
  }
  if (group != "window") return GroupRoute::command_not_found;
  const auto command =
      std::ranges::find(WINDOW_COMMANDS, std::string_view(call.command), &WindowCommand::name);
  if (command == WINDOW_COMMANDS.end()) return GroupRoute::command_not_found;

  auto label = read_command_arg(call, call.command, "label");
  if (!label) {
    reply_to_page(call, CommandReply::error(label.error()));
    return GroupRoute::handled;
  }
  // A call without an app is answered like an unknown label.
  auto window = call.app ? call.app->find_web_window(*label) : nullptr;
  if (!window) {
    reply_to_page(call, CommandReply::error("window not found"));
    return GroupRoute::handled;
  }
  // Calls the member function the table holds for this command on the found window.
  auto result = ((*window).*(command->operation))();
  reply_to_page(call, result ? CommandReply::success("null") : CommandReply::error(result.error()));
  return GroupRoute::handled;
}

}  // namespace albumeer::appshell

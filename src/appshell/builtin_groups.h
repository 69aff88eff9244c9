#pragma once

#include <array>
#include <string_view>

#include "appshell/command_call.h"

namespace albumeer::appshell {

inline constexpr std::array<std::string_view, 9> BUILTIN_GROUPS = {
    "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};

enum class GroupRoute { handled, group_not_found, command_not_found };

// Serves one built-in command; `call.command` holds the bare command. Of all groups only
// `window` serves anything: center, show, set_focus and hide of the window named by the
// `label` argument, replying null or the error text. Main thread.
GroupRoute route_builtin_group(std::string_view group, CommandCall& call);

}  // namespace albumeer::appshell

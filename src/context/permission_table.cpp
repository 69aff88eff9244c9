/*
 * Builds the main window's permission table. Each command of a fixed list grouped by name becomes
 * an identifier "plugin:<group>|<command>". Each identifier is granted to windows whose label
 * matches the given pattern, from the local origin only. The identifier list is built once and
 * cached, while the table is built fresh on each call.
 */
#include "context/permission_table.h"

#include "context/permission_manifests.h"

namespace albumeer::context {
namespace {

struct GroupCommands {
  // A bare group name such as "window", with no "core:" prefix; it is used only to build the
  // identifier.
  const char* group;
  std::vector<const char*> commands;
};

// MAIN_WINDOW_ALLOWED_COMMANDS by group, each group's commands in byte order.
const std::vector<GroupCommands>& allowed_by_group() {
  // The same commands as each group's default set in the manifests, plus "center", "hide",
  // "set_focus" and "show" for window.
  static const std::vector<GroupCommands> table = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        SHELL_VERSION_COMMAND, "supports_multiple_windows", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "center",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_focus",
        "show",
        "theme",
        "title"}},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& main_window_allowed_commands() {
  // An immediately invoked lambda fills the static once, on first call; later calls return the
  // same vector.
  static const std::vector<std::string> identifiers = [] {
    std::vector<std::string> out;
    for (const GroupCommands& entry : allowed_by_group()) {
      for (const char* command : entry.commands) {
        // For example "plugin:window|set_focus".
        out.push_back(std::string("plugin:") + entry.group + "|" + command);
      }
    }
    return out;
  }();
  return identifiers;
}

std::expected<PermissionTable, std::string> make_permission_table(std::string_view window_pattern) {
  PermissionTable table;
  for (const std::string& identifier : main_window_allowed_commands()) {
    // The pattern is compiled again for every identifier, so each grant holds its own
    // LabelPattern. Because the list is never empty, a bad pattern is reported on the first pass.
    auto pattern = LabelPattern::compile(window_pattern);
    if (!pattern) return std::unexpected(pattern.error());
    PermissionGrant grant;
    grant.windows.push_back(std::move(*pattern));
    grant.origin = OriginKind::local;
    // Each identifier gets exactly one grant. Each group-and-command pair occurs once, so no grant
    // is replaced.
    table.allowed.insert_or_assign(identifier, std::vector<PermissionGrant>{std::move(grant)});
  }
  table.has_app_manifest = false;
  return table;
}

}  // namespace albumeer::context

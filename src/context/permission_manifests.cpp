/*
 * Builds the built-in permission manifests from one fixed table of command groups. Each group
 * gives a "core:<group>" manifest. Its default set allows the group's default commands in table
 * order. Its permissions hold one allow entry and one deny entry for every command, keyed by ids
 * that use dashes in place of underscores. A separate "core" manifest has a default set that
 * refers to each group's default set, in CORE_DEFAULT_ORDER. The group table is built on first use
 * and shared for the rest of the run.
 */
#include "context/permission_manifests.h"

#include <algorithm>

namespace albumeer::context {

const std::vector<CommandGroup>& builtin_command_groups() {
  // A function-local static, initialised once on first call, so the returned reference stays valid
  // for the whole run. Each entry is a name, its default commands (whose order becomes the default
  // set's order), then its other commands. A group with "{}" last has every command in its default
  // set.
  static const std::vector<CommandGroup> groups = {
      {"app",
       {"version", "name", SHELL_VERSION_COMMAND, "identifier", "bundle_type", "register_listener",
        "remove_listener", "supports_multiple_windows"},
       {"app_hide", "app_show", "default_window_icon", "exit", "fetch_data_store_identifiers",
        "remove_data_store", "set_app_theme", "set_dock_visibility"}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}, {}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"},
       {}},
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"},
       {}},
      {"resources", {"close"}, {}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"},
       {}},
      {"webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
        "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_show"}},
      {"window",
       {"get_all_windows",    "scale_factor",
        "inner_position",     "outer_position",
        "inner_size",         "outer_size",
        "is_fullscreen",      "is_minimized",
        "is_maximized",       "is_focused",
        "is_decorated",       "is_resizable",
        "is_maximizable",     "is_minimizable",
        "is_closable",        "is_visible",
        "is_enabled",         "title",
        "current_monitor",    "primary_monitor",
        "monitor_from_point", "available_monitors",
        "cursor_position",    "theme",
        "is_always_on_top",   "activity_name",
        "scene_identifier",   "internal_toggle_maximize"},
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_fullscreen_on_monitor",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
  };
  return groups;
}

namespace {

// Only underscores change: "set_focus" becomes "set-focus". Case and other characters are kept.
std::string dashed(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Manifests live in a std::map, so the group table's order does not reach the result. This list
// alone fixes the order of the core default set's members.
constexpr const char* CORE_DEFAULT_ORDER[] = {"path",  "event",     "window", "webview", "app",
                                              "image", "resources", "menu",   "tray"};

}  // namespace

// For example "set_focus" gives "allow-set-focus" and "deny-set-focus"; the two prefixes keep a
// command's two ids apart.
std::string allow_permission_id(std::string_view command) { return "allow-" + dashed(command); }
std::string deny_permission_id(std::string_view command) { return "deny-" + dashed(command); }

PermissionManifests make_permission_manifests() {
  PermissionManifests manifests;

  PermissionManifest core;
  // Both default sets carry the id "default" and an empty description.
  core.default_set = PermissionSet{"default", "", {}};
  for (const char* group : CORE_DEFAULT_ORDER) {
    // Members use the "key:id" form, for example "core:path:default" for the path group. That
    // refers to the "default" set of the "core:path" manifest built below.
    core.default_set->members.push_back(std::string("core:") + group + ":default");
  }
  manifests.insert_or_assign("core", std::move(core));

  for (const CommandGroup& group : builtin_command_groups()) {
    PermissionManifest manifest;
    const std::string key = "core:" + group.name;
    manifest.default_set = PermissionSet{"default", "", {}};
    // The default set holds allow ids only, in the group's default-command order. For the app
    // group it starts with "allow-version".
    for (const std::string& command : group.default_commands) {
      manifest.default_set->members.push_back(allow_permission_id(command));
    }

    // Default and other commands are merged into one list. A name in both lists would still give
    // one entry per id, because insert_or_assign keeps the later write.
    std::vector<std::string> commands = group.default_commands;
    commands.insert(commands.end(), group.other_commands.begin(), group.other_commands.end());
    std::vector<CommandPermission> allows, denies;
    for (const std::string& command : commands) {
      // An allow entry lists its command only under allowed_commands, and a deny entry lists it
      // only under denied_commands.
      allows.push_back({allow_permission_id(command), {command}, {}});
      denies.push_back({deny_permission_id(command), {}, {command}});
    }
    auto by_id = [](const CommandPermission& a, const CommandPermission& b) { return a.id < b.id; };
    std::sort(allows.begin(), allows.end(), by_id);
    std::sort(denies.begin(), denies.end(), by_id);
    for (auto* list : {&allows, &denies}) {
      for (CommandPermission& permission : *list) {
        // The id is copied out before `permission` is moved, so the stored value keeps its own id
        // whatever order the arguments are evaluated in.
        std::string id = permission.id;
        manifest.permissions.insert_or_assign(std::move(id), std::move(permission));
      }
    }
    // Stored under "core:<name>", for example "core:window".
    manifests.insert_or_assign(key, std::move(manifest));
  }
  return manifests;
}

}  // namespace albumeer::context

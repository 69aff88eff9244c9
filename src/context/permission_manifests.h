#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace albumeer::context {

// The app group's command that reports the shell platform's version.
inline constexpr char SHELL_VERSION_COMMAND[] = "shell_version";

struct PermissionSet {
  std::string id;
  std::string description;
  // A member without a colon names a permission of the same manifest; "key:id" names an entry
  // of the manifest under "key".
  std::vector<std::string> members;
};

struct CommandPermission {
  std::string id;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, CommandPermission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
};

using PermissionManifests = std::map<std::string, PermissionManifest>;

// One built-in command group: its commands, those of the default set in the set's order first.
struct CommandGroup {
  std::string name;
  std::vector<std::string> default_commands;
  std::vector<std::string> other_commands;
};

// The nine built-in groups in the order the manifests are built.
const std::vector<CommandGroup>& builtin_command_groups();

// "allow-set-focus" for `set_focus`.
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

// PERMISSION_MANIFESTS: "core" and one "core:<group>" manifest per built-in group.
PermissionManifests make_permission_manifests();

}  // namespace albumeer::context

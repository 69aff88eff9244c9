#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "context/label_pattern.h"

namespace albumeer::context {

// The kind of page a grant admits, or that a caller is.
enum class OriginKind { local, remote };

// A caller's page: `local` pages of the program's origin, else `remote` with the page's URL.
struct CallerOrigin {
  OriginKind kind = OriginKind::remote;
  std::string page_url;
};

struct PermissionGrant {
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  OriginKind origin = OriginKind::local;
  // For a remote grant, the page URL it admits (matched as exact text). The table has none.
  std::string remote_url_pattern;
  std::optional<std::uint64_t> scope_id;
};

// Kept opaque: nothing in the program reads a scope.
struct CommandScope {};
struct GlobalScope {};

struct PermissionTable {
  std::map<std::string, std::vector<PermissionGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<PermissionGrant>, std::less<>> denied;
  std::map<std::uint64_t, CommandScope> command_scopes;
  std::map<std::string, GlobalScope, std::less<>> global_scopes;
  bool has_app_manifest = false;
};

// The window label every built-in grant names.
inline constexpr char MAIN_WINDOW_GRANT_PATTERN[] = "main";

// The 96 built-in command identifiers the main window may call, in byte order.
const std::vector<std::string>& main_window_allowed_commands();

// The built-in table: each of main_window_allowed_commands() granted to the window "main" for
// local pages. `window_pattern` is compiled once; a compile failure gives its error text.
std::expected<PermissionTable, std::string> make_permission_table(
    std::string_view window_pattern = MAIN_WINDOW_GRANT_PATTERN);

}  // namespace albumeer::context

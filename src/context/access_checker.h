#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/permission_manifests.h"
#include "context/permission_table.h"

namespace albumeer::context {

// The shell's access checker: the manifests travel with it unread; decisions come from the
// table alone.
struct AccessChecker {
  PermissionManifests manifests;
  PermissionTable table;
};

AccessChecker new_access_checker(PermissionManifests manifests, PermissionTable table);

// The grants of `identifier`'s `allowed` entry that admit the caller, in stored order; none
// when there is no entry or no grant admits it.
std::optional<std::vector<PermissionGrant>> check_command_access(const AccessChecker& checker,
                                                                 std::string_view identifier,
                                                                 std::string_view window_label,
                                                                 std::string_view webview_label,
                                                                 const CallerOrigin& caller);

// True when the page at `page_url` belongs to the program's local origin.
// `custom_schemes` are URL schemes registered with the shell besides its own page scheme (the
// program registers none).
bool is_local_page(std::string_view page_url, std::span<const std::string> custom_schemes = {});

}  // namespace albumeer::context

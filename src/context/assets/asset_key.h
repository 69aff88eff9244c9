#pragma once

#include <string>
#include <string_view>

namespace albumeer::context {

// The table key of a file name: "/" and the name's non-empty, non-"." parts split at "/" and
// "\", joined with "/".
std::string asset_key(std::string_view name);

}  // namespace albumeer::context

#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace albumeer::context {

// The program's per-user folder: the local application data folder joined with the
// identifier. Asking neither creates nor tests it; "unknown path" when the system gives no
// local application data folder.
struct AppPaths {
  static std::expected<std::string, std::string> local_data_directory(std::string_view identifier);
  // The same folder: the web view's profile and the updater's downloads live together.
  static std::expected<std::string, std::string> cache_directory(std::string_view identifier);
};

}  // namespace albumeer::context

/*
 * Derives the per-user folder from the system's local application data folder; cache_directory
 * forwards to it, so both always give the same path or the same error.
 */
#include "context/app_paths.h"

#include "sys/known_folders.h"

namespace albumeer::context {

std::expected<std::string, std::string> AppPaths::local_data_directory(
    std::string_view identifier) {
  auto base = sys::local_app_data_folder();
  if (!base) return std::unexpected("unknown path");
  return sys::join_path(*base, identifier);
}

std::expected<std::string, std::string> AppPaths::cache_directory(std::string_view identifier) {
  return local_data_directory(identifier);
}

}  // namespace albumeer::context

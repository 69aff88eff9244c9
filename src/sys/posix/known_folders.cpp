/*
 * Finds the per-user data folder from environment variables and joins paths with "/".
 */
#include "sys/known_folders.h"

#include <cstdlib>

namespace albumeer::sys {
namespace {

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty or relative value counts as unset, so an empty XDG_DATA_HOME falls back to HOME.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> local_app_data_folder() {
  if (auto xdg = absolute_env("XDG_DATA_HOME")) return xdg;
  if (auto home = absolute_env("HOME")) return join_path(*home, ".local/share");
  return std::nullopt;
}

// For example "/home/u" gives "/home/u/.local/share", and "/" gives "/.local/share".
std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace albumeer::sys

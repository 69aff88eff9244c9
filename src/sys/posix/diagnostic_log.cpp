/*
 * Writes a warning line to standard error only when G_MESSAGES_DEBUG names this domain or "all".
 */
#include "sys/diagnostic_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace albumeer::sys {
namespace {

bool diagnostic_log_enabled() {
  const char* wanted = std::getenv("G_MESSAGES_DEBUG");
  if (wanted == nullptr) return false;
  // GLib's own reading: a list of log domains split by blanks or commas.
  std::string_view rest = wanted;
  // For "gtk, albumeer" it skips ", " after "gtk" and matches "albumeer"; an empty value gives
  // false.
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" ,");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::string_view domain = rest.substr(0, rest.find_first_of(" ,"));
    if (domain == "all" || domain == "albumeer") return true;
    rest.remove_prefix(domain.size());
  }
  return false;
}

}  // namespace

// The variable is read again on every call.
void log_warning(std::string_view message) {
  if (!diagnostic_log_enabled()) return;
  std::string line = "albumeer-WARNING **: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace albumeer::sys

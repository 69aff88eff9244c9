#pragma once

#include <string_view>

namespace albumeer::sys {

// Writes one warning record to the platform's diagnostic log. The program installs no output
// for that log: a record reaches the standard error stream only when a developer asks for it
// the way GLib's debug messages are asked for, with G_MESSAGES_DEBUG naming "albumeer" or "all".
void log_warning(std::string_view message);

}  // namespace albumeer::sys

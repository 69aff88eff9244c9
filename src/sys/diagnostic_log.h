#pragma once

#include <string_view>

namespace albumeer::sys {

// Writes one warning record to the platform's diagnostic log (the standard error stream
// here). The program installs no log of its own.
void log_warning(std::string_view message);

}  // namespace albumeer::sys

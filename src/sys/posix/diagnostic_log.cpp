#include "sys/diagnostic_log.h"

#include <cstdio>
#include <string>

namespace albumeer::sys {

void log_warning(std::string_view message) {
  std::string line = "albumeer-WARNING **: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace albumeer::sys

#include "sys/io_error.h"

#include <cstring>

namespace albumeer::sys {

std::string io_error_text(const IoError& error) {
  if (error.code == 0) return error.message;
  char buf[256];
  // GNU strerror_r: returns the message, which may or may not live in buf.
  const char* text = strerror_r(error.code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace albumeer::sys

#pragma once

#include <string>

namespace albumeer::sys {

// An error of the file or process layer: an operating-system error code, or a fixed message
// for errors the layer raises itself ("program not found", "failed to write whole buffer").
struct IoError {
  int code = 0;
  std::string message;  // used when code is 0

  static IoError from_errno(int code) { return IoError{code, {}}; }
  static IoError fixed(std::string message) { return IoError{0, std::move(message)}; }
};

// The error's text: the system's message for the code, then " (os error N)"; the fixed
// message when there is no code.
//
// Here the message is strerror's. On Windows it is FormatMessageW's text in the user's
// language (the system table, or the NT layer's table for codes with bit 0x10000000 set,
// that bit removed), with trailing tab, line feed, form feed, carriage return and blank
// removed, then " (os error N)" with the code as a signed decimal. When Windows has no
// message: "OS Error N (FormatMessageW() returned error M)"; when the message is not valid
// UTF-16: "OS Error N (FormatMessageW() returned invalid UTF-16)", N without bit 0x10000000
// when the NT table was searched.
std::string io_error_text(const IoError& error);

}  // namespace albumeer::sys

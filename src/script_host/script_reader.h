#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace albumeer::script_host {

// `timeout /t N /nobreak >nul`: sleep N seconds.
struct Wait {
  int seconds = 0;
  bool operator==(const Wait&) const = default;
};

// `start "TITLE" PROGRAM ARGS`: start PROGRAM with ARGS and do not wait for it.
struct Start {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const Start&) const = default;
};

using Step = std::variant<Wait, Start>;

// Reads a command script the way the Windows command interpreter reads the three kinds of
// line the update hand-over writes: `@echo off`, `timeout /t N /nobreak >nul` and
// `start "" "PATH" ARGS` (command words in any case, runs of blanks between words, CRLF or LF
// line ends, blank lines ignored). Everything the interpreter would treat specially and these
// lines do not need is refused: any other command, `%` (variable expansion), and outside
// quotation marks `& | < ^ ( ) , ; =` and any redirection but the timeout's `>nul`. The
// error names the first refused line ("line N: ..."); nothing is run before the whole script
// has been read.
std::expected<std::vector<Step>, std::string> read_script(std::string_view text);

}  // namespace albumeer::script_host

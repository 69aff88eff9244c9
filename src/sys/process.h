#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "sys/folder_lock.h"
#include "sys/io_error.h"

namespace albumeer::sys {

// Creation flags as the Windows process-start layer takes them; ignored here.
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;
inline constexpr std::uint32_t CREATE_UNICODE_ENVIRONMENT = 0x00000400;

// A started process that nobody waits for. Here it is reaped in the background so that no
// zombie stays; on Windows its process and thread handles are closed at once.
struct StartedProcess {
  long id = 0;
};

// Starts `program` with `args` and returns without waiting. The child gets the program's
// environment, current folder and standard input, output and error, and `shared_lock` when
// one is given (it then holds the lock until it closes it or ends); no other descriptor.
//
// A program name without a folder is taken only from the folder of the program's own
// executable (here /proc/self/exe), never from PATH or the current folder: an existing file
// of exactly that name there (a folder of that name counts, and then fails to start). None
// gives the fixed error "program not found". argv[0] is the name as passed; the lock is
// descriptor 3.
//
// On Windows: a name without extension gets ".exe"; a candidate exists when
// GetFileAttributesW succeeds. The command line is a quote, the name as passed, a quote, then
// per argument one blank and the argument, quoted when empty or holding a blank or tab; a
// quote inside gets a backslash and the backslashes before it are doubled, as are those
// before a closing quote. Program and command line go to CreateProcessW as UTF-16 with
// `creation_flags` | CREATE_UNICODE_ENVIRONMENT (so CREATE_NO_WINDOW gives 0x08000400), inherited
// handles on, and inheritable copies of the standard handles the program has. Paths of 247 UTF-16
// units or more are made absolute and given the "\\?\" prefix. Process starts are serialised by one
// process-wide lock.
std::expected<StartedProcess, IoError> start_process(std::string_view program,
                                                     const std::vector<std::string>& args,
                                                     std::uint32_t creation_flags,
                                                     const FolderLock* shared_lock = nullptr);

}  // namespace albumeer::sys

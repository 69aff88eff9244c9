#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "sys/io_error.h"

namespace albumeer::sys {

// Creates the folder and every missing parent, topmost first. A folder that exists, or that
// another process creates meanwhile, is success; a name that exists but is not a folder is
// the error of creating it. Folders created before a failure stay.
std::expected<void, IoError> ensure_directory(const std::string& path);

// Opens the file for writing (created when missing, not inherited by children), cuts it to
// length 0 (when that is refused the file is closed untouched), writes every byte, repeating
// interrupted writes, and closes it without flushing to disk. A write that stores nothing
// fails with "failed to write whole buffer".
// (On Windows: CreateFileW with FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
// OPEN_ALWAYS, then SetEndOfFile at 0; paths of 247 UTF-16 units or more are made absolute
// and given the "\\?\" prefix, and an unpaired surrogate in a path's text becomes U+FFFD.)
std::expected<void, IoError> write_file(const std::string& path,
                                        std::span<const std::uint8_t> bytes);

}  // namespace albumeer::sys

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

// Who may use a written file: only its owner, to read and write it, and for a program also
// to run it.
enum class FileAccess { owner_data, owner_program };

// Writes the bytes to a fresh file in the folder of `path` (exclusive create, links not
// followed, not inherited by children, owner-only), repeating interrupted writes, flushes it
// to disk and only then renames it over `path`, so that `path` never holds part of the bytes.
// On any failure before the rename the fresh file is removed and `path` is left as it was;
// when only the flush of the folder after it fails, `path` holds the whole file. A write that
// stores nothing fails with "failed to write whole buffer".
// (On Windows: CreateFileW with CREATE_NEW on the fresh name, FlushFileBuffers, then
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH; paths of 247 UTF-16
// units or more are made absolute and given the "\\?\" prefix, and an unpaired surrogate in a
// path's text becomes U+FFFD.)
std::expected<void, IoError> write_file(const std::string& path,
                                        std::span<const std::uint8_t> bytes, FileAccess access);

// Removes the fresh files that write_file of `path` left behind when its process was killed.
// Only while no write_file of `path` is under way.
void remove_write_leftovers(const std::string& path);

// Removes the file; one that is not there is no error.
std::expected<void, IoError> remove_file(const std::string& path);

}  // namespace albumeer::sys

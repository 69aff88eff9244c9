#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "appshell/app_shell.h"

namespace albumeer::updater {

inline constexpr char INSTALLER_FILE_NAME[] = "lumaret-update-setup.exe";
inline constexpr char UPDATE_SCRIPT_FILE_NAME[] = "lumaret-update.cmd";
inline constexpr char ERR_UNSCRIPTABLE_PATH[] =
    "the update script cannot carry the cache folder's path";
inline constexpr char ERR_HAND_OVER_UNDER_WAY[] =
    "another update is being handed over from the cache folder";

// Three CRLF lines: echo off, a two-second wait, then the installer started with "/S". The
// path goes in unchanged between quotation marks: 55 bytes plus the path.
std::string build_update_script(std::string_view installer_path);

// Writes the installer (executable by its owner) and then the script into the cache folder,
// each whole or not at all, starts the script through the command interpreter beside the
// program without waiting, and asks the application to exit with code 0. The error text of
// the first step that fails, and neither file left behind.
//
// Before anything is written, the script is read back with the command interpreter's own
// reader: a cache folder whose path it would not run as written fails at once. The cache
// folder stays locked from before the first write until the interpreter has started the
// installer and ended, so that a second hand-over (of this process or another) can neither
// change the files it reads nor start bytes it did not verify; such a hand-over fails.
std::expected<void, std::string> hand_over_installer(const std::shared_ptr<appshell::AppShell>& app,
                                                     std::span<const std::uint8_t> installer);

}  // namespace albumeer::updater

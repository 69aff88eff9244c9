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
    "the cache folder path holds a quotation mark, carriage return or line feed, which the "
    "update script cannot carry";

// Three CRLF lines: echo off, a two-second wait, then the installer started with "/S". The
// path goes in unchanged between quotation marks: 55 bytes plus the path.
std::string build_update_script(std::string_view installer_path);

// Writes the installer (made executable) and the script into the cache folder, starts the
// script through the command interpreter without waiting, and asks the application to exit
// with code 0. The error text of the first step that fails; nothing written is removed. A
// cache folder whose path the script cannot carry fails before anything is written.
std::expected<void, std::string> hand_over_installer(const std::shared_ptr<appshell::AppShell>& app,
                                                     std::span<const std::uint8_t> installer);

}  // namespace albumeer::updater

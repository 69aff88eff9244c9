#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "appshell/app_shell.h"
#include "appshell/web_window.h"

namespace albumeer::shell {

inline constexpr char GALLERY_WINDOW_LABEL[] = "gallery";
inline constexpr char GALLERY_WINDOW_TITLE[] = "Albumeer";
inline constexpr char GALLERY_USER_AGENT[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0 AlbumeerApp/1.0";
inline constexpr double GALLERY_INNER_WIDTH = 1280.0;
inline constexpr double GALLERY_INNER_HEIGHT = 820.0;
inline constexpr double GALLERY_MIN_INNER_WIDTH = 960.0;
inline constexpr double GALLERY_MIN_INNER_HEIGHT = 640.0;

inline constexpr char ERR_INVALID_SERVER_URL[] = "invalid server url";
inline constexpr char ERR_UNSUPPORTED_SERVER_SCHEME[] = "unsupported server scheme";

// What precedes the quoted address in the navigation script; ";" follows it.
inline constexpr char NAVIGATE_SCRIPT_TEMPLATE[] = "window.location.href = ";

// NAVIGATE_SCRIPT_TEMPLATE, the serialization as a double-quoted script string, ";".
std::string navigate_script(std::string_view serialization);

std::shared_ptr<appshell::WebWindow> find_gallery_window(appshell::AppShell& app);

// Checks the address, remembers it in LAST_SERVER_URL, then navigates the gallery window or
// builds it. Any thread.
std::expected<void, std::string> open_gallery_window(const std::shared_ptr<appshell::AppShell>& app,
                                                     std::string_view url);

}  // namespace albumeer::shell

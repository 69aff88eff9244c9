#pragma once

#include <string_view>

namespace albumeer::appshell {

// The program's own origin. WebKitGTK cannot serve an http origin from memory, so the page
// files are served on a custom scheme registered as secure, CORS-enabled and local.
inline constexpr std::string_view LOCAL_SCHEME = "app";
inline constexpr std::string_view LOCAL_HOST = "localhost";
inline constexpr std::string_view LOCAL_ORIGIN = "app://localhost";

}  // namespace albumeer::appshell

// Tray icon images as the ARGB pixmaps that D-Bus carries.
#pragma once

#include <cstdint>
#include <vector>

#include "appshell/image.h"

namespace albumeer::appshell::gtk_tray {

// Largest byte array a D-Bus message can carry.
inline constexpr std::uint64_t MAX_PIXMAP_BYTES = std::uint64_t{1} << 26;

// True when the image has pixels, its buffer matches width * height * 4 and it fits in
// one D-Bus array.
bool is_usable_image(const Image& image);

// The pixels as 32-bit ARGB values in network byte order (A, R, G, B per pixel), rows
// from top to bottom. Expects a usable image.
std::vector<std::uint8_t> to_network_argb(const Image& image);

}  // namespace albumeer::appshell::gtk_tray

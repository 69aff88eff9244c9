// Tray icon images as the ARGB pixmaps that D-Bus carries.
#include "appshell/gtk/tray/argb_pixmap.h"

#include <cstddef>

namespace albumeer::appshell::gtk_tray {

bool is_usable_image(const Image& image) {
  if (image.width == 0 || image.height == 0) {
    return false;
  }
  // Two 32-bit factors cannot overflow 64 bits; the check keeps the * 4 below in range.
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels > MAX_PIXMAP_BYTES / 4) {
    return false;
  }
  return image.rgba.size() == pixels * 4;
}

std::vector<std::uint8_t> to_network_argb(const Image& image) {
  std::vector<std::uint8_t> argb(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    argb[i] = image.rgba[i + 3];
    argb[i + 1] = image.rgba[i];
    argb[i + 2] = image.rgba[i + 1];
    argb[i + 3] = image.rgba[i + 2];
  }
  return argb;
}

}  // namespace albumeer::appshell::gtk_tray

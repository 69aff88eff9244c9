#pragma once

#include <cstdint>
#include <vector>

namespace albumeer::appshell {

// RGBA pixels, four bytes each, red first, rows from top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace albumeer::appshell

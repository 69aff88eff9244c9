#pragma once

#include <cstddef>
#include <cstdint>

namespace albumeer::context {

// The bytes of icons/icon.ico, generated into the build at build time.
extern const std::uint8_t APP_ICON_ICO[];
extern const std::size_t APP_ICON_ICO_SIZE;

}  // namespace albumeer::context

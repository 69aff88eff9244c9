/*
 * Fills 16 bytes from /dev/urandom, falling back to std::random_device when the file cannot be
 * opened or reads short, and writes each byte as two lower-case hex digits, high nibble first, so
 * 0x3c becomes 3c.
 */
#include "appshell/invoke_key.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace albumeer::appshell {

std::string new_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  bool filled = false;
  if (std::FILE* random = std::fopen("/dev/urandom", "rb")) {
    filled = std::fread(bytes.data(), 1, bytes.size(), random) == bytes.size();
    std::fclose(random);
  }
  if (!filled) {
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string key;
  for (auto byte : bytes) {
    key += HEX[byte >> 4];
    key += HEX[byte & 15];
  }
  return key;
}

}  // namespace albumeer::appshell

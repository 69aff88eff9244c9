#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace albumeer::context {

// The embedded page files, each stored as one Brotli stream; read-only.
class AssetTable {
 public:
  AssetTable() = default;

  // The decoded bytes of the file under exactly `key`; none when absent or undecodable.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
};

}  // namespace albumeer::context

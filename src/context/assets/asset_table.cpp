#include "context/assets/asset_table.h"

namespace albumeer::context {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view) const {
  return std::nullopt;
}

}  // namespace albumeer::context

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/assets/asset_table.h"

namespace albumeer::context {

struct LocalAssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers a request on the local origin from `assets`; only the URL is read.
LocalAssetResponse serve_local_asset(const AssetTable& assets, std::string_view request_url);

}  // namespace albumeer::context

#pragma once

#include "context/assets/asset_table.h"

namespace albumeer::context {

// The launcher page's files, compressed into the program at build time.
AssetTable embedded_assets();

}  // namespace albumeer::context

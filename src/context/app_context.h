#pragma once

#include <optional>

#include "appshell/image.h"
#include "context/app_config.h"
#include "context/app_identity.h"
#include "context/assets/asset_table.h"

namespace albumeer::context {

// The built-in start-up data; read-only once built.
struct AppContext {
  AppConfig config;
  AssetTable assets;
  std::optional<appshell::Image> default_window_icon;
  AppIdentity identity;
};

}  // namespace albumeer::context

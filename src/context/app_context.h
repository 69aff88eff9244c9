/*
 * Gathers the start-up data the shell reads in one record: configuration, embedded page files and
 * their hashes, identity, access checker, and the optional window icon, tray image and extra page
 * scripts.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "appshell/image.h"
#include "context/access_checker.h"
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
  AccessChecker access_checker;
  // Empty in this program.
  std::optional<std::vector<std::uint8_t>> app_icon_data;
  std::optional<appshell::Image> tray_icon_image;
  std::optional<std::vector<std::string>> extra_page_scripts;
};

}  // namespace albumeer::context

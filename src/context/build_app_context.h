#pragma once

#include <string_view>

#include "context/app_context.h"
#include "context/app_icon.h"
#include "context/assets/asset_table.h"

namespace albumeer::context {

// Builds the AppContext once, on the start-up thread. Takes the AssetTable over. A bad
// DEV_SERVER_URL, APP_VERSION or label pattern throws std::runtime_error with the parse
// error's text: the thread ends abnormally.
AppContext build_app_context(AssetTable assets);

// The built-in texts that can make the build fail; build_app_context passes the real ones.
struct BuiltInTexts {
  std::string_view app_version;
  std::string_view dev_server_url;
  std::string_view window_pattern;
};

// build_app_context with the given texts and icon loader, for tests of its failures.
AppContext build_app_context_from(const BuiltInTexts& texts, AssetTable assets,
                                  const IconLoader& load_icon);

}  // namespace albumeer::context

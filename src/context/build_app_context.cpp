#include "context/build_app_context.h"

#include <stdexcept>

#include "context/app_icon.h"
#include "context/permission_manifests.h"
#include "context/permission_table.h"

// A test-only build replaces these texts to reach the fatal start-up paths.
#ifndef ALBUMEER_TEST_APP_VERSION
#define ALBUMEER_TEST_APP_VERSION ::albumeer::context::APP_VERSION
#endif
#ifndef ALBUMEER_TEST_DEV_SERVER_URL
#define ALBUMEER_TEST_DEV_SERVER_URL ::albumeer::context::DEV_SERVER_URL
#endif

namespace albumeer::context {

AppContext build_app_context(AssetTable assets) {
  return build_app_context_from(
      BuiltInTexts{ALBUMEER_TEST_APP_VERSION, ALBUMEER_TEST_DEV_SERVER_URL,
                   MAIN_WINDOW_GRANT_PATTERN},
      std::move(assets), load_app_icon_resource);
}

}  // namespace albumeer::context

/*
 * Passes the compiled-in version, dev-server URL, window label pattern and resource icon loader to
 * build_app_context_from, which holds all the building logic.
 */
#include "context/build_app_context.h"

#include <stdexcept>

#include "context/app_icon.h"
#include "context/permission_manifests.h"
#include "context/permission_table.h"

namespace albumeer::context {

AppContext build_app_context(AssetTable assets) {
  return build_app_context_from(
      BuiltInTexts{APP_VERSION, DEV_SERVER_URL, MAIN_WINDOW_GRANT_PATTERN}, std::move(assets),
      load_app_icon_resource);
}

}  // namespace albumeer::context

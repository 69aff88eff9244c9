/*
 * Binds the icon loader to the executable's own bytes: a single group under APP_ICON_RESOURCE_ID,
 * built once on first call and returned as a span.
 */
#include "context/app_icon.h"
#include "context/app_icon_bytes.h"

namespace albumeer::context {

std::span<const IconGroupResource> embedded_icon_groups() {
  static const IconGroupResource groups[] = {
      {APP_ICON_RESOURCE_ID, std::span<const std::uint8_t>(APP_ICON_ICO, APP_ICON_ICO_SIZE)}};
  return groups;
}

std::expected<appshell::Image, std::string> load_app_icon_resource(int width, int height) {
  return load_icon_group(embedded_icon_groups(), APP_ICON_RESOURCE_ID, width, height);
}

}  // namespace albumeer::context

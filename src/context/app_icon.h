#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "appshell/image.h"

namespace albumeer::context {

inline constexpr std::uint16_t APP_ICON_RESOURCE_ID = 32512;
inline constexpr char ICON_LOAD_FAILURE_MESSAGE[] =
    "failed to load the default window icon from the application icon resource: {}";

// One icon group the executable carries, held as the bytes of a multi-image .ico file.
struct IconGroupResource {
  std::uint16_t id = 0;
  std::span<const std::uint8_t> ico_bytes;
};

// The icon groups embedded in this executable (the group APP_ICON_RESOURCE_ID, made from
// icons/icon.ico).
std::span<const IconGroupResource> embedded_icon_groups();

// The image of exactly `width` x `height` made from group `id`: the best image of the group,
// scaled, as RGBA. Its own alpha gives the transparency unless every alpha is 0; then the mask
// does (0 opaque, 1 transparent).
std::expected<appshell::Image, std::string> load_icon_group(
    std::span<const IconGroupResource> groups, std::uint16_t id, int width, int height);

// load_icon_group on the executable's own group APP_ICON_RESOURCE_ID.
std::expected<appshell::Image, std::string> load_app_icon_resource(int width, int height);

// ICON_LOAD_FAILURE_MESSAGE with `error` in place of "{}".
std::string icon_load_failure_message(std::string_view error);

// One dimension of the default icon size from the system's metric: 0 or below gives 32.
int icon_size_from_metric(int metric);

using IconLoader = std::function<std::expected<appshell::Image, std::string>(int, int)>;

// The default window icon at the system icon size (0 or below gives 32). A failed load writes
// a warning to the diagnostic log and gives none.
std::optional<appshell::Image> load_default_window_icon(
    const IconLoader& load = load_app_icon_resource);

}  // namespace albumeer::context

#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "semver/semantic_version.h"
#include "updater/update_info.h"
#include "url/parsed_url.h"

namespace albumeer::updater {

inline constexpr std::size_t SHA256_HEX_LENGTH = 64;

// The offer in a feed document, when it is a complete offer of a version above `running`:
// "version" a newer SemanticVersion, "url" a non-empty reference that resolves against the
// server address to https, "sha256" exactly 64 bytes. "notes" when it is a string.
std::optional<UpdateInfo> evaluate_update_feed(const nlohmann::json& feed,
                                               const url::ParsedUrl& server_url,
                                               const semver::SemanticVersion& running);

}  // namespace albumeer::updater

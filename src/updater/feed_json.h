#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace albumeer::updater {

inline constexpr int MAX_FEED_JSON_DEPTH = 127;

// One strict RFC 8259 JSON text: only JSON whitespace around the value (a byte-order mark is
// not), arrays and objects at most 127 levels deep, every number within double range, the
// last of duplicate members wins.
std::expected<nlohmann::json, std::string> parse_feed_json(std::string_view text);

}  // namespace albumeer::updater

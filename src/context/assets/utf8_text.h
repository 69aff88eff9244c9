#pragma once

#include <string>
#include <string_view>

namespace albumeer::context {

// Replaces each "%" and two hex digits with that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

// `bytes` as UTF-8, each invalid sequence replaced by U+FFFD as the WHATWG decoder does.
std::string utf8_lossy(std::string_view bytes);

}  // namespace albumeer::context

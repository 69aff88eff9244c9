#pragma once

#include <string>
#include <string_view>

namespace albumeer::url {

// Parses a URL's host text (not yet percent-decoded) and appends its serialization to `out`.
// `is_opaque` is true for hosts of non-special schemes. False on failure; `out` may then hold a
// partial result.
bool parse_host(std::string_view input, bool is_opaque, std::string& out);

}  // namespace albumeer::url

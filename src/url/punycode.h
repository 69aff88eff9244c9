#pragma once

#include <string>
#include <string_view>

namespace albumeer::url {

// Punycode (RFC 3492) of one label without its "xn--" prefix. False on malformed input or
// overflow; `out` is then unspecified.
bool punycode_decode(std::string_view in, std::u32string& out);
bool punycode_encode(std::u32string_view in, std::string& out);

}  // namespace albumeer::url

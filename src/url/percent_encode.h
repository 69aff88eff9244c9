#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace albumeer::url {

// The percent-encode sets; every set contains the C0 controls and everything above '~'.
enum class EncodeSet : std::uint8_t {
  C0_CONTROL = 1,
  FRAGMENT = 2,
  QUERY = 4,
  SPECIAL_QUERY = 8,
  PATH = 16,
  USERINFO = 32,
};

bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `c`, percent-encoded when it is in `set` (bytes of UTF-8 sequences are encoded one by
// one).
void append_encoded(std::string& out, char c, EncodeSet set);
void append_encoded(std::string& out, std::string_view in, EncodeSet set);

// Percent-decodes `in` into bytes; a '%' not followed by two hex digits stays as it is.
void append_percent_decoded(std::string& out, std::string_view in);

}  // namespace albumeer::url

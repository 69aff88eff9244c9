#pragma once

#include <array>
#include <cstddef>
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

namespace detail {

constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7E) {
      table[c] = 0x3F;
      continue;
    }
    const bool fragment = c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    const bool special_query = query || c == '\'';
    const bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    const bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                          (c >= '[' && c <= '^') || c == '|';
    table[c] =
        static_cast<std::uint8_t>((fragment ? static_cast<int>(EncodeSet::FRAGMENT) : 0) |
                                  (query ? static_cast<int>(EncodeSet::QUERY) : 0) |
                                  (special_query ? static_cast<int>(EncodeSet::SPECIAL_QUERY) : 0) |
                                  (path ? static_cast<int>(EncodeSet::PATH) : 0) |
                                  (userinfo ? static_cast<int>(EncodeSet::USERINFO) : 0));
  }
  return table;
}

inline constexpr auto ENCODE_TABLE = make_encode_table();

}  // namespace detail

constexpr bool in_encode_set(unsigned char c, EncodeSet set) {
  return (detail::ENCODE_TABLE[c] & static_cast<std::uint8_t>(set)) != 0;
}

// Appends `c`, percent-encoded when it is in `set` (bytes of UTF-8 sequences are encoded one by
// one).
void append_encoded(std::string& out, char c, EncodeSet set);
void append_encoded(std::string& out, std::string_view in, EncodeSet set);
// Writes `in` encoded to `out`, which has room for it; returns the end of what it wrote.
char* write_encoded(char* out, std::string_view in, EncodeSet set);

// Percent-decodes `in` into bytes; a '%' not followed by two hex digits stays as it is.
void append_percent_decoded(std::string& out, std::string_view in);

}  // namespace albumeer::url

#include "url/percent_encode.h"

#include <array>

namespace albumeer::url {
namespace {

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

constexpr auto ENCODE_TABLE = make_encode_table();
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  return (ENCODE_TABLE[c] & static_cast<std::uint8_t>(set)) != 0;
}

void append_encoded(std::string& out, char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (!in_encode_set(byte, set)) {
    out.push_back(c);
    return;
  }
  const char encoded[3] = {'%', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF]};
  out.append(encoded, 3);
}

void append_encoded(std::string& out, std::string_view in, EncodeSet set) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in_encode_set(static_cast<unsigned char>(in[i]), set)) {
      out.append(in.data() + run, i - run);
      append_encoded(out, in[i], set);
      run = i + 1;
    }
  }
  out.append(in.data() + run, in.size() - run);
}

void append_percent_decoded(std::string& out, std::string_view in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 &&
        hex_value(in[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
}

}  // namespace albumeer::url

/*
 * Percent-encodes bytes using the set table from the header, and decodes percent escapes. An
 * encoded byte becomes '%' followed by two upper-case hex digits; write_encoded writes into memory
 * the caller sized and checks no bound.
 */
#include "url/percent_encode.h"

namespace albumeer::url {
namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void append_encoded(std::string& out, char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (!in_encode_set(byte, set)) {
    out.push_back(c);
    return;
  }
  // High nibble first, then low: '<' (0x3C) gives "%3C".
  const char encoded[3] = {'%', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF]};
  out.append(encoded, 3);
}

void append_encoded(std::string& out, std::string_view in, EncodeSet set) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in_encode_set(static_cast<unsigned char>(in[i]), set)) {
      // run is the first byte not yet copied, so the clean stretch before i goes out in one
      // append.
      out.append(in.data() + run, i - run);
      append_encoded(out, in[i], set);
      run = i + 1;
    }
  }
  out.append(in.data() + run, in.size() - run);
}

char* write_encoded(char* out, std::string_view in, EncodeSet set) {
  for (const char c : in) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set)) {
      *out++ = '%';
      *out++ = HEX_DIGITS[byte >> 4];
      *out++ = HEX_DIGITS[byte & 0xF];
    } else {
      *out++ = c;
    }
  }
  return out;
}

void append_percent_decoded(std::string& out, std::string_view in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Both digits must be present and be hex in either case, so "%4" at the end or "%zz" is copied
    // as it is; "%41" gives 'A' and skips the two digits.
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

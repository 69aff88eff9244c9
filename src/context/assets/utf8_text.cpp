/*
 * Holds two text helpers for request paths and HTML bodies. percent_decode turns "%XX" escapes
 * into raw bytes without checking what they form. utf8_lossy then walks those bytes, copying each
 * well-formed UTF-8 sequence and writing U+FFFD for each ill-formed one.
 */
#include "context/assets/utf8_text.h"

#include <cstdint>

namespace albumeer::context {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a character that is not a hex digit.
  return -1;
}

constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present, so "%41" gives "A" (4·16+1 = 65), while a "%4" at the end stays
    // as it is.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t needed = 0;
    // These bound the first continuation byte. E0, ED, F0 and F4 narrow that range to shut out
    // overlong forms, surrogates and code points above U+10FFFF.
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xbf;
    if (lead <= 0x7f) {
      out += bytes[i++];
      continue;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      needed = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      needed = 2;
      if (lead == 0xe0) lower = 0xa0;
      if (lead == 0xed) upper = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      needed = 3;
      if (lead == 0xf0) lower = 0x90;
      if (lead == 0xf4) upper = 0x8f;
    } else {
      // Bytes 80–C1 and F5–FF cannot start a sequence, so each one gives its own U+FFFD.
      out += REPLACEMENT;
      ++i;
      continue;
    }
    // A continuation byte out of range ends the sequence and is read again as a lead byte.
    std::size_t seen = 0;
    while (seen < needed && i + 1 + seen < bytes.size()) {
      const auto b = static_cast<std::uint8_t>(bytes[i + 1 + seen]);
      if (b < lower || b > upper) break;
      lower = 0x80;
      upper = 0xbf;
      ++seen;
    }
    // A short or broken sequence gives a single U+FFFD. For example, E2 82 41 gives U+FFFD, then
    // "A" is read again as a lead byte.
    if (seen == needed) {
      out += bytes.substr(i, needed + 1);
    } else {
      out += REPLACEMENT;
    }
    i += seen + 1;
  }
  return out;
}

}  // namespace albumeer::context

#include "appshell/download_name.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "appshell/name_characters.h"

namespace albumeer::appshell {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
// An extension longer than this is cut like the rest of the name.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 32;

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is broken; its
// code point in `decoded`.
std::size_t utf8_length(std::string_view text, char32_t& decoded) {
  const auto lead = std::uint8_t(text[0]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  std::uint32_t code = 0;
  decoded = lead;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = std::uint8_t(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  decoded = code;
  return length;
}

template <std::size_t N>
bool in(const name_characters::CodeRange (&table)[N], char32_t code) {
  const auto* after = std::upper_bound(std::begin(table), std::end(table), code,
                                       [](char32_t c, const auto& range) { return c < range.first; });
  return after != std::begin(table) && code <= std::prev(after)->last;
}

// Control characters (C0, DEL, C1) and format characters, which show as nothing or turn the
// text around them (U+202E shows "invoice\u202Efdp.exe" as "invoiceexe.pdf").
bool is_dropped(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || in(name_characters::FORMAT, code);
}

bool is_trimmed(char32_t code) { return code == '.' || in(name_characters::WHITE_SPACE, code); }

// `name` (valid UTF-8) without white space and dots at either end.
std::string trimmed(std::string_view name) {
  std::size_t begin = name.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < name.size();) {
    char32_t code = 0;
    const std::size_t length = utf8_length(name.substr(at), code);
    if (!is_trimmed(code)) {
      begin = std::min(begin, at);
      end = at + length;
    }
    at += length;
  }
  return begin < end ? std::string(name.substr(begin, end - begin)) : std::string();
}

// Cuts `text` to at most `limit` bytes without splitting a character.
std::string_view cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (std::uint8_t(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string plain_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

  std::string name;
  while (!suggested.empty()) {
    char32_t code = 0;
    const std::size_t length = utf8_length(suggested, code);
    const std::string_view character = suggested.substr(0, length ? length : 1);
    suggested.remove_prefix(character.size());
    if (length == 0) {
      name += REPLACEMENT;
    } else if (!is_dropped(code)) {
      name += character;
    }
  }
  name = trimmed(name);
  if (name.empty()) return std::string(DEFAULT_DOWNLOAD_NAME);

  if (name.size() > MAX_DOWNLOAD_NAME_BYTES) {
    const auto dot = name.rfind('.');
    const std::string_view extension =
        dot != std::string::npos && name.size() - dot <= MAX_KEPT_EXTENSION_BYTES
            ? std::string_view(name).substr(dot)
            : std::string_view();
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    name =
        std::string(cut(stem, MAX_DOWNLOAD_NAME_BYTES - extension.size())) + std::string(extension);
    // The cut may have left white space or a dot at the end.
    name = trimmed(name);
  }
  return name;
}

}  // namespace albumeer::appshell

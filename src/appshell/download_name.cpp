#include "appshell/download_name.h"

#include <cstdint>

namespace albumeer::appshell {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
// An extension longer than this is cut like the rest of the name.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 32;

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is broken.
std::size_t utf8_length(std::string_view text) {
  const auto lead = std::uint8_t(text[0]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  std::uint32_t code = 0;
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
  return length;
}

bool is_control(std::string_view character) {
  const auto lead = std::uint8_t(character[0]);
  if (lead < 0x20 || lead == 0x7F) return true;
  // U+0080 to U+009F.
  return character.size() == 2 && lead == 0xC2 && std::uint8_t(character[1]) < 0xA0;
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
    const std::size_t length = utf8_length(suggested);
    const std::string_view character = suggested.substr(0, length ? length : 1);
    suggested.remove_prefix(character.size());
    if (length == 0) {
      name += REPLACEMENT;
    } else if (!is_control(character)) {
      name += character;
    }
  }
  name.erase(0, name.find_first_not_of('.'));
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
  }
  return name;
}

}  // namespace albumeer::appshell

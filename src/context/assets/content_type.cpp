/*
 * Guesses a file's media type, first from its leading bytes in the way browsers sniff content,
 * then from its extension. sniff_content_type tries, in order, HTML tags, an XML declaration, PDF,
 * a table of fixed signatures, the font-object marker, MP4, WebM and bare MP3 frames, and gives an
 * empty view when none fits. choose_content_type joins the two: the sniffed type wins unless it is
 * empty or text/plain, or the name ends in .svg.
 */
#include "context/assets/content_type.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace albumeer::context {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Only this many leading bytes are examined, as a browser would.
constexpr std::size_t HEADER_LIMIT = 1445;

bool is_whitespace(std::uint8_t b) {
  return b == 0x09 || b == 0x0a || b == 0x0c || b == 0x0d || b == 0x20;
}

std::uint8_t ascii_upper(std::uint8_t b) {
  return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
}

// `pattern` at `offset`; with `wildcards`, a '?' in `pattern` matches any byte.
bool matches_at(Bytes bytes, std::size_t offset, std::string_view pattern, bool wildcards = false) {
  if (offset + pattern.size() > bytes.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto p = static_cast<std::uint8_t>(pattern[i]);
    if (!(wildcards && p == '?') && bytes[offset + i] != p) return false;
  }
  return true;
}

// Index of the first byte that is not HTML whitespace; the size when all are.
std::size_t skip_whitespace(Bytes bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && is_whitespace(bytes[i])) ++i;
  return i;
}

// Written in upper case because is_html upper-cases the page bytes before comparing.
constexpr std::array HTML_PATTERNS = {
    std::string_view("<!DOCTYPE HTML"),
    std::string_view("<HTML"),
    std::string_view("<HEAD"),
    std::string_view("<SCRIPT"),
    std::string_view("<IFRAME"),
    std::string_view("<H1"),
    std::string_view("<DIV"),
    std::string_view("<FONT"),
    std::string_view("<TABLE"),
    std::string_view("<A"),
    std::string_view("<STYLE"),
    std::string_view("<TITLE"),
    std::string_view("<B"),
    std::string_view("<BODY"),
    std::string_view("<BR"),
    std::string_view("<P"),
    std::string_view("<!--"),
};

bool is_html(Bytes bytes) {
  const std::size_t start = skip_whitespace(bytes);
  for (std::string_view pattern : HTML_PATTERNS) {
    const std::size_t end = start + pattern.size();
    // A byte must follow the tag, and it must be a space or '>': "  <div class=x" and "<p>" are
    // HTML, but "<pre>" matches no tag, since 'R' follows "<P".
    if (end >= bytes.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < pattern.size() && same; ++i) {
      same = ascii_upper(bytes[start + i]) == static_cast<std::uint8_t>(pattern[i]);
    }
    if (same && (bytes[end] == 0x20 || bytes[end] == 0x3e)) return true;
  }
  return false;
}

struct Signature {
  std::string_view pattern;
  std::string_view type;
};

using namespace std::string_view_literals;

// Exact signatures at offset 0; '?' stands for any byte.
constexpr std::array SIGNATURES = {
    Signature{"%!PS-Adobe-"sv, "application/postscript"sv},
    Signature{"\xfe\xff"sv, "text/plain"sv},
    Signature{"\xff\xfe"sv, "text/plain"sv},
    Signature{"\xef\xbb\xbf"sv, "text/plain"sv},
    // images
    Signature{"\x00\x00\x01\x00"sv, "image/x-icon"sv},
    Signature{"\x00\x00\x02\x00"sv, "image/x-icon"sv},
    Signature{"BM"sv, "image/bmp"sv},
    Signature{"GIF87a"sv, "image/gif"sv},
    Signature{"GIF89a"sv, "image/gif"sv},
    Signature{"RIFF????WEBPVP"sv, "image/webp"sv},
    Signature{"\x89PNG\r\n\x1a\n"sv, "image/png"sv},
    Signature{"\xff\xd8\xff"sv, "image/jpeg"sv},
    // audio and video
    Signature{".snd"sv, "audio/basic"sv},
    Signature{"FORM????AIFF"sv, "audio/aiff"sv},
    Signature{"ID3"sv, "audio/mpeg"sv},
    Signature{"OggS\x00"sv, "application/ogg"sv},
    Signature{"MThd\x00\x00\x00\x06"sv, "audio/midi"sv},
    Signature{"RIFF????AVI "sv, "video/avi"sv},
    Signature{"RIFF????WAVE"sv, "audio/wave"sv},
    // fonts
    Signature{"\x00\x01\x00\x00"sv, "font/ttf"sv},
    Signature{"OTTO"sv, "font/otf"sv},
    Signature{"ttcf"sv, "font/collection"sv},
    Signature{"wOFF"sv, "font/woff"sv},
    Signature{"wOF2"sv, "font/woff2"sv},
    // archives
    Signature{"\x1f\x8b\x08"sv, "application/x-gzip"sv},
    Signature{"PK\x03\x04"sv, "application/zip"sv},
    Signature{"Rar \x1a\x07\x00"sv, "application/x-rar-compressed"sv},
};

// Big-endian; the caller keeps offset + 4 within the bytes.
std::uint32_t read_be32(Bytes bytes, std::size_t offset) {
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

bool is_mp4(Bytes bytes) {
  // The first box's size must fit within the bytes read and be a multiple of 4, its type must be
  // "ftyp", and "mp4" must appear at offset 8 or at a 4-byte step from 16 up to the box's end.
  // Example: a 24-byte box lets offsets 8, 16 and 20 match.
  if (bytes.size() < 12) return false;
  const std::uint32_t box_size = read_be32(bytes, 0);
  if (bytes.size() < box_size || box_size % 4 != 0) return false;
  if (!matches_at(bytes, 4, "ftyp")) return false;
  if (matches_at(bytes, 8, "mp4")) return true;
  for (std::size_t read = 16; read < box_size; read += 4) {
    if (matches_at(bytes, read, "mp4")) return true;
  }
  return false;
}

bool is_webm(Bytes bytes) {
  if (!matches_at(bytes, 0, "\x1a\x45\xdf\xa3"sv)) return false;
  std::size_t iter = 4;
  // Only the first 38 bytes are searched for the DocType marker; without it the answer is false.
  while (iter < bytes.size() && iter < 38) {
    if (matches_at(bytes, iter, "\x42\x82"sv)) {
      iter += 2;
      if (iter >= bytes.size()) break;
      // The DocType element's size is a variable-length integer; skip it.
      std::size_t number_size = 1;
      std::uint8_t mask = 0x80;
      while (number_size < 8 && number_size < bytes.size() && (bytes[iter] & mask) == 0) {
        mask >>= 1;
        ++number_size;
      }
      iter += number_size;
      // Zero bytes before the name are skipped, and the match needs all four letters present.
      if (iter + 4 >= bytes.size()) break;
      while (iter < bytes.size() && bytes[iter] == 0) ++iter;
      return matches_at(bytes, iter, "webm");
    }
    ++iter;
  }
  return false;
}

bool is_mp3_header(Bytes bytes, std::size_t offset) {
  // A header needs four bytes, a first byte of all ones and the top three bits of the second set;
  // the layer, bit-rate and sample-rate fields must not hold 0, 15 and 3.
  if (offset + 4 > bytes.size()) return false;
  if (bytes[offset] != 0xff || (bytes[offset + 1] & 0xe0) != 0xe0) return false;
  const int layer = (bytes[offset + 1] & 0x06) >> 1;
  const int bit_rate = (bytes[offset + 2] & 0xf0) >> 4;
  const int sample_rate = (bytes[offset + 2] & 0x0c) >> 2;
  return layer != 0 && bit_rate != 15 && sample_rate != 3;
}

// An MPEG audio frame without an ID3 tag: a frame header, and another one a frame later.
bool is_mp3_without_id3(Bytes bytes) {
  if (!is_mp3_header(bytes, 0)) return false;
  constexpr std::array<std::uint32_t, 15> MP3_RATES = {0,      32000,  40000,  48000,  56000,
                                                       64000,  80000,  96000,  112000, 128000,
                                                       160000, 192000, 224000, 256000, 320000};
  constexpr std::array<std::uint32_t, 15> MP25_RATES = {0,     8000,   16000,  24000,  32000,
                                                        40000, 48000,  56000,  64000,  80000,
                                                        96000, 112000, 128000, 144000, 160000};
  constexpr std::array<std::uint32_t, 3> SAMPLE_RATES = {44100, 48000, 32000};
  const int version = (bytes[1] & 0x18) >> 3;
  const int rate_index = (bytes[2] & 0xf0) >> 4;
  const std::uint32_t bit_rate =
      (version & 0x01) != 0 ? MP3_RATES[rate_index] : MP25_RATES[rate_index];
  const std::uint32_t frequency = SAMPLE_RATES[(bytes[2] & 0x0c) >> 2];
  const std::uint32_t scale = version == 1 ? 72 : 144;
  // The frame length gives where the next header must be. Example: a header with both version bits
  // set, rate index 9 and sample index 0 gives 128000 * 144 / 44100 = 417, or 418 with the padding
  // bit.
  std::size_t frame_size = bit_rate * scale / frequency;
  if ((bytes[2] & 0x02) != 0) ++frame_size;
  if (frame_size < 4 || frame_size > bytes.size()) return false;
  return is_mp3_header(bytes, frame_size);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view sniff_content_type(std::span<const std::uint8_t> all_bytes) {
  // Only the first HEADER_LIMIT bytes are examined, so content after byte 1445 never changes the
  // answer.
  const Bytes bytes = all_bytes.first(std::min(all_bytes.size(), HEADER_LIMIT));
  if (is_html(bytes)) return "text/html";
  // Whitespace is skipped only for HTML and XML; every other check starts at byte 0.
  const std::size_t start = skip_whitespace(bytes);
  if (matches_at(bytes, start, "<?xml")) return "text/xml";
  if (matches_at(bytes, 0, "%PDF-")) return "application/pdf";
  // Tried in order and the first match wins; the '?' bytes match anything, such as the four after
  // "RIFF".
  for (const Signature& signature : SIGNATURES) {
    if (matches_at(bytes, 0, signature.pattern, true)) return signature.type;
  }
  // Bytes 34 and 35 reading "LP" mark the font-object type; at least 36 bytes are needed.
  if (bytes.size() >= 36 && bytes[34] == 'L' && bytes[35] == 'P') {
    return "application/vnd.ms-fontobject";
  }
  if (is_mp4(bytes)) return "video/mp4";
  if (is_webm(bytes)) return "video/webm";
  if (is_mp3_without_id3(bytes)) return "audio/mpeg";
  return "";
}

std::string_view content_type_for_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Without a dot the whole name is taken as the extension; "app.min.js" gives "js".
  const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array TABLE = {
      Entry{"js", "text/javascript"},
      Entry{"mjs", "text/javascript"},
      Entry{"css", "text/css"},
      Entry{"less", "text/css"},
      Entry{"sass", "text/css"},
      Entry{"styl", "text/css"},
      Entry{"html", "text/html"},
      Entry{"csv", "text/csv"},
      Entry{"ico", "image/vnd.microsoft.icon"},
      Entry{"json", "application/json"},
      Entry{"jsonld", "application/ld+json"},
      Entry{"mp4", "video/mp4"},
      Entry{"bin", "application/octet-stream"},
      Entry{"rtf", "application/rtf"},
      Entry{"svg", "image/svg+xml"},
      Entry{"txt", "text/plain"},
  };
  for (const Entry& entry : TABLE) {
    if (entry.extension == ext) return entry.type;
  }
  // Unknown and missing extensions fall back to text/html: "index" and "logo.png" both give it.
  return "text/html";
}

std::string choose_content_type(std::span<const std::uint8_t> bytes,
                                std::string_view requested_name) {
  // SVG names skip sniffing, which would report an SVG starting with "<?xml" as text/xml.
  if (!ends_with(requested_name, ".svg")) {
    const std::string_view sniffed = sniff_content_type(bytes);
    // text/plain comes only from the first three signatures, so a .js file starting with one of
    // them still gets text/javascript from its extension.
    if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
  }
  return std::string(content_type_for_extension(requested_name));
}

}  // namespace albumeer::context

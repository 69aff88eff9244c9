/*
 * Converts a UTF-8 domain to its ASCII form. The bytes are decoded to code points; each code point
 * is mapped, dropped or kept according to its Unicode status, and the result is normalised to NFC.
 * The text is then split at '.' and each label is checked, with "xn--" labels Punycode-decoded and
 * checked in decoded form. The Bidi rule is applied only after every label has been seen, because
 * one right-to-left code point anywhere turns it on for all labels. Finally ASCII labels are
 * written as they are and the others are Punycode-encoded after "xn--".
 */
#include "url/idna.h"

#include <cstdint>
#include <vector>

#include "url/idna_rules.h"
#include "url/nfc.h"
#include "url/punycode.h"
#include "url/unicode_data.h"

namespace albumeer::url {
namespace {

using unicode::Status;
// Strict UTF-8; anything malformed would decode to U+FFFD, which is disallowed anyway.
bool decode_utf8(std::string_view in, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t cp = 0, min = 0;
    // Lead bytes C0, C1 and F5..FF are rejected at once; min catches overlong forms such as E0 80
    // 80, and surrogates and values above U+10FFFF fail once the code point is assembled.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off at the end of the input fails.
    if (in.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(in[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += length;
  }
  return true;
}

void map_code_points(const std::u32string& in, std::u32string& out) {
  out.clear();
  for (const char32_t cp : in) {
    switch (unicode::status_of(unicode::properties(cp))) {
      case Status::MAPPED: {
        char32_t one = 0;
        const auto to = unicode::mapping(cp, one);
        out.append(to.data(), to.size());
        break;
      }
      case Status::IGNORED:
        break;
      default:  // disallowed code points stay and fail validation
        out.push_back(cp);
    }
  }
}

struct Label {
  std::size_t start, length;
};

struct Work {
  std::u32string input, mapped, decoded, labels;
  std::vector<Label> spans;
};

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  // These scratch buffers are reused across calls on the same thread. spans stores offsets rather
  // than views into `labels`, because appending to `labels` can reallocate it.
  thread_local Work work;
  if (!decode_utf8(domain, work.input)) return false;
  map_code_points(work.input, work.mapped);
  to_nfc(work.mapped);

  // Each label after conversion goes into `labels`; xn-- labels are decoded first.
  work.labels.clear();
  work.spans.clear();
  bool bidi_domain = false;
  const std::u32string_view text = work.mapped;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find(U'.', start);
    std::u32string_view label = text.substr(start, dot == text.npos ? text.npos : dot - start);
    if (starts_with_ace_prefix(label)) {
      // A label starting with "xn--" must be pure ASCII before it is decoded.
      if (!is_ascii(label)) return false;
      thread_local std::string ace;
      ace.assign(label.begin() + 4, label.end());
      if (!punycode_decode(ace, work.decoded)) return false;
      if (!decoded_label_valid(work.decoded)) return false;
      label = work.decoded;
    } else if (!label_valid(label)) {
      return false;
    }
    for (const char32_t cp : label) {
      bidi_domain = bidi_domain || is_right_to_left(cp);
    }
    // Each label is recorded by its position in `labels`, so the second loop can apply the Bidi
    // rule to it once the domain's direction is known.
    work.spans.push_back({work.labels.size(), label.size()});
    work.labels.append(label);
    if (dot == text.npos) break;
    start = dot + 1;
  }

  const std::size_t begin = out.size();
  for (std::size_t i = 0; i < work.spans.size(); ++i) {
    const std::u32string_view label =
        std::u32string_view(work.labels).substr(work.spans[i].start, work.spans[i].length);
    if (bidi_domain && !bidi_rule_holds(label)) return false;
    if (i != 0) out.push_back('.');
    // ASCII labels, including labels that were decoded from "xn--" back to ASCII, are copied byte
    // by byte.
    if (is_ascii(label)) {
      for (const char32_t cp : label) out.push_back(static_cast<char>(cp));
    } else {
      out.append("xn--");
      if (!punycode_encode(label, out)) return false;
    }
  }
  return out.size() > begin;
}

}  // namespace albumeer::url

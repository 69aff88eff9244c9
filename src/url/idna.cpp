#include "url/idna.h"

#include <cstdint>
#include <vector>

#include "url/nfc.h"
#include "url/punycode.h"
#include "url/unicode_data.h"

namespace albumeer::url {
namespace {

using unicode::Bidi;
using unicode::Joining;
using unicode::Status;

constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D;
constexpr unsigned VIRAMA = 9;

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
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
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

bool is_ascii(std::u32string_view label) {
  for (const char32_t cp : label) {
    if (cp >= 0x80) return false;
  }
  return true;
}

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// RFC 5892 appendix A: ZERO WIDTH NON-JOINER and JOINER need a virama before them, or for the
// non-joiner, a left- or dual-joining letter before and a right- or dual-joining one after,
// with only transparent letters between.
bool joiners_allowed(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != ZWNJ && label[i] != ZWJ) continue;
    if (i > 0 && unicode::combining_class(label[i - 1]) == VIRAMA) continue;
    if (label[i] == ZWJ) return false;
    std::size_t before = i;
    Joining left = Joining::U;
    while (before > 0) {
      left = unicode::joining_of(unicode::properties(label[--before]));
      if (left != Joining::T) break;
    }
    if (left != Joining::L && left != Joining::D) return false;
    Joining right = Joining::U;
    for (std::size_t after = i + 1; after < label.size(); ++after) {
      right = unicode::joining_of(unicode::properties(label[after]));
      if (right != Joining::T) break;
    }
    if (right != Joining::R && right != Joining::D) return false;
  }
  return true;
}

// The validity criteria, except the Bidi rule, which needs the whole domain.
bool label_valid(std::u32string_view label, bool decoded) {
  if (label.empty()) return true;
  if (decoded && starts_with_ace_prefix(label)) return false;
  if (unicode::is_mark(unicode::properties(label[0]))) return false;
  for (const char32_t cp : label) {
    if (cp == '.' || unicode::status_of(unicode::properties(cp)) != Status::VALID) return false;
  }
  return joiners_allowed(label);
}

bool is_rtl(Bidi b) { return b == Bidi::R || b == Bidi::AL || b == Bidi::AN; }

// RFC 5893 section 2, for one label of a Bidi domain name.
bool bidi_rule_holds(std::u32string_view label) {
  if (label.empty()) return true;
  const Bidi first = unicode::bidi_of(unicode::properties(label[0]));
  if (first != Bidi::L && first != Bidi::R && first != Bidi::AL) return false;
  const bool rtl = first != Bidi::L;
  bool en = false, an = false;
  Bidi last = Bidi::NSM;
  for (const char32_t cp : label) {
    const Bidi b = unicode::bidi_of(unicode::properties(cp));
    switch (b) {
      case Bidi::R:
      case Bidi::AL:
      case Bidi::AN:
        if (!rtl) return false;
        break;
      case Bidi::L:
        if (rtl) return false;
        break;
      case Bidi::EN:
      case Bidi::ES:
      case Bidi::CS:
      case Bidi::ET:
      case Bidi::ON:
      case Bidi::BN:
      case Bidi::NSM:
        break;
      default:
        return false;
    }
    en = en || b == Bidi::EN;
    an = an || b == Bidi::AN;
    if (b != Bidi::NSM) last = b;
  }
  if (rtl) {
    if (en && an) return false;
    return last == Bidi::R || last == Bidi::AL || last == Bidi::EN || last == Bidi::AN;
  }
  return last == Bidi::L || last == Bidi::EN;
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
    bool decoded = false;
    if (starts_with_ace_prefix(label)) {
      if (!is_ascii(label)) return false;
      thread_local std::string ace;
      ace.assign(label.begin() + 4, label.end());
      if (!punycode_decode(ace, work.decoded)) return false;
      if (work.decoded.empty() || is_ascii(work.decoded)) return false;
      thread_local std::u32string normalized;
      normalized = work.decoded;
      to_nfc(normalized);
      if (normalized != work.decoded) return false;
      label = work.decoded;
      decoded = true;
    }
    if (!label_valid(label, decoded)) return false;
    for (const char32_t cp : label) {
      bidi_domain = bidi_domain || is_rtl(unicode::bidi_of(unicode::properties(cp)));
    }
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

/*
 * Holds the per-label checks that domain_to_ascii runs: code point status and leading marks, the
 * joiner context rule, the Bidi rule for one label of a right-to-left domain, and the extra
 * conditions on labels decoded from Punycode. Every check reads Unicode properties through
 * unicode::properties and reports a rejection by returning false.
 */
#include "url/idna_rules.h"

#include <string>

#include "url/nfc.h"
#include "url/unicode_data.h"

namespace albumeer::url {
namespace {

using unicode::Bidi;
using unicode::Joining;
using unicode::Status;

constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D;
// Canonical combining class 9 is the virama class.
constexpr unsigned VIRAMA = 9;

}  // namespace

bool is_right_to_left(char32_t cp) {
  const Bidi b = unicode::bidi_of(unicode::properties(cp));
  return b == Bidi::R || b == Bidi::AL || b == Bidi::AN;
}

// RFC 5892 appendix A: ZERO WIDTH NON-JOINER and JOINER need a virama before them, or for the
// non-joiner, a left- or dual-joining letter before and a right- or dual-joining one after,
// with only transparent letters between.
bool joiners_allowed(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != ZWNJ && label[i] != ZWJ) continue;
    // A joiner directly after a virama is accepted; otherwise a ZWJ fails and a ZWNJ needs the
    // joining context checked below.
    if (i > 0 && unicode::combining_class(label[i - 1]) == VIRAMA) continue;
    if (label[i] == ZWJ) return false;
    std::size_t before = i;
    Joining left = Joining::U;
    // Transparent letters are skipped in both directions; reaching the edge of the label leaves U,
    // which fails.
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

// RFC 5893 section 2, for one label of a Bidi domain name.
bool bidi_rule_holds(std::u32string_view label) {
  if (label.empty()) return true;
  const Bidi first = unicode::bidi_of(unicode::properties(label[0]));
  // The first code point sets the direction: L makes the label left-to-right, R or AL makes it
  // right-to-left, and anything else fails.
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
    // NSM does not update `last`, so trailing marks do not decide how the label ends.
    if (b != Bidi::NSM) last = b;
  }
  if (rtl) {
    // A right-to-left label may not mix European and Arabic digits.
    if (en && an) return false;
    return last == Bidi::R || last == Bidi::AL || last == Bidi::EN || last == Bidi::AN;
  }
  return last == Bidi::L || last == Bidi::EN;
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

bool label_valid(std::u32string_view label) {
  if (label.empty()) return true;
  // A label may not start with a combining mark. '.' is rejected because only a label decoded from
  // Punycode can still contain one after the split.
  if (unicode::is_mark(unicode::properties(label[0]))) return false;
  for (const char32_t cp : label) {
    if (cp == '.' || unicode::status_of(unicode::properties(cp)) != Status::VALID) return false;
  }
  return joiners_allowed(label);
}

bool decoded_label_valid(std::u32string_view label) {
  if (label.empty() || is_ascii(label) || starts_with_ace_prefix(label)) return false;
  thread_local std::u32string normalized;
  normalized = label;
  to_nfc(normalized);
  // The decoded label passes only if normalising it to NFC changes nothing.
  return normalized == label && label_valid(label);
}

}  // namespace albumeer::url

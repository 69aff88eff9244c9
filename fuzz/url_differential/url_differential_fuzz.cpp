// Parses the same input with this parser and with the reference parser, with and without a
// base, and stops on any disagreement that is not one of the reference parser's known shortcuts
// (listed in `excused`).
#include <ada.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "url/idna_rules.h"
#include "url/parsed_url.h"
#include "url/punycode.h"
#include "url/unicode_data.h"

namespace {

using albumeer::url::ParsedUrl;

constexpr const char* BASES[] = {
    "https://user:pw@g.example:8443/photos/album?x#f",
    "file:///C:/dir/file",
    "sc://h/a/b",
    "sc:opaque?q#f",
};

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = c < 0x80                 ? 1
                         : c >= 0xC2 && c <= 0xDF ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    if (length == 0 || s.size() - i < length) return false;
    std::uint32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    const std::uint32_t min = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The input with every byte outside printable ASCII as \xNN.
std::string escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// The labels of an ASCII host, xn-- labels decoded; false when one does not decode.
bool unicode_labels(std::string_view host, std::vector<std::u32string>& labels) {
  labels.clear();
  for (std::size_t start = 0;;) {
    const auto dot = host.find('.', start);
    const auto label = host.substr(start, dot == host.npos ? host.npos : dot - start);
    std::u32string text;
    if (label.starts_with("xn--")) {
      if (!albumeer::url::punycode_decode(label.substr(4), text)) return false;
    } else {
      text.assign(label.begin(), label.end());
    }
    labels.push_back(std::move(text));
    if (dot == host.npos) return true;
    start = dot + 1;
  }
}

// A non-joiner allowed only because transparent letters are skipped on the way to the joining
// letters around it.
bool joiner_needs_transparent_letters(std::string_view host) {
  using namespace albumeer::url::unicode;
  std::vector<std::u32string> labels;
  if (!unicode_labels(host, labels)) return false;
  const auto joining = [](char32_t cp) { return joining_of(properties(cp)); };
  for (const auto& label : labels) {
    for (std::size_t i = 0; i < label.size(); ++i) {
      if (label[i] != 0x200C || (i > 0 && combining_class(label[i - 1]) == 9)) continue;
      const bool left =
          i > 0 && (joining(label[i - 1]) == Joining::L || joining(label[i - 1]) == Joining::D);
      const bool right = i + 1 < label.size() && (joining(label[i + 1]) == Joining::R ||
                                                  joining(label[i + 1]) == Joining::D);
      if (!(left && right) && albumeer::url::joiners_allowed(label)) return true;
    }
  }
  return false;
}

void append_utf8(char32_t cp, std::string& out) {
  const auto byte = [&](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
  if (cp < 0x80) {
    byte(cp);
  } else if (cp < 0x800) {
    byte(0xC0 | cp >> 6), byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    byte(0xE0 | cp >> 12), byte(0x80 | (cp >> 6 & 0x3F)), byte(0x80 | (cp & 0x3F));
  } else {
    byte(0xF0 | cp >> 18), byte(0x80 | (cp >> 12 & 0x3F)), byte(0x80 | (cp >> 6 & 0x3F));
    byte(0x80 | (cp & 0x3F));
  }
}

std::string utf8_domain(const std::vector<std::u32string>& labels) {
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i != 0) out.push_back('.');
    for (const char32_t cp : labels[i]) append_utf8(cp, out);
  }
  return out;
}

namespace unicode = albumeer::url::unicode;

constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D, ALEF = 0x05D0, BEH = 0x0628;

// Whether the reference parser lacks our data for a code point: its Bidi class, where ours is
// one that right-to-left labels allow (it refuses the code point between two Hebrew letters), or
// its joining type, where ours lets it stand before or after a non-joiner (its non-joiner rule,
// which looks no further, refuses the code point there beside a dual-joining letter).
struct Lacks {
  bool bidi_class, joining_type;
};

Lacks reference_lacks(char32_t cp) {
  static std::vector<signed char> known(0x110000, -1);
  if (known[cp] < 0) {
    const auto word = unicode::properties(cp);
    const auto bidi = unicode::bidi_of(word);
    const auto joining = unicode::joining_of(word);
    const bool joins_left = joining == unicode::Joining::L || joining == unicode::Joining::D;
    const bool joins_right = joining == unicode::Joining::R || joining == unicode::Joining::D;
    const bool bidi_class = bidi != unicode::Bidi::OTHER && bidi != unicode::Bidi::L &&
                            cp != ZWNJ && cp != ZWJ &&
                            !ada::idna::is_label_valid(std::u32string{ALEF, cp, ALEF});
    const bool joining_type =
        (joins_left && !ada::idna::is_label_valid(std::u32string{cp, ZWNJ, BEH})) ||
        (joins_right && !ada::idna::is_label_valid(std::u32string{BEH, ZWNJ, cp}));
    known[cp] = static_cast<signed char>(bidi_class | joining_type << 1);
  }
  return {(known[cp] & 1) != 0, (known[cp] & 2) != 0};
}

// A code point with the same Bidi class, combining class, mark-ness and (where it matters)
// joining type that the reference parser's data has, in no canonical composition; 0 when there
// is none here.
char32_t stand_in(char32_t cp, bool same_joining) {
  using unicode::Bidi;
  using unicode::Joining;
  struct Entry {
    Bidi bidi;
    unsigned combining_class;
    Joining joining;
    char32_t cp;
  };
  static constexpr Entry STAND_INS[] = {
      {Bidi::R, 0, Joining::U, 0x05D7},     {Bidi::R, 0, Joining::D, 0x0850},
      {Bidi::R, 0, Joining::R, 0x0854},     {Bidi::AL, 0, Joining::D, 0x0628},
      {Bidi::AL, 0, Joining::R, 0x062F},    {Bidi::AL, 0, Joining::U, 0x060B},
      {Bidi::L, 0, Joining::D, 0x1820},     {Bidi::AN, 0, Joining::U, 0x0660},
      {Bidi::ET, 0, Joining::U, 0x00B0},    {Bidi::ON, 0, Joining::U, 0x00A7},
      {Bidi::NSM, 0, Joining::T, 0x07A6},   {Bidi::NSM, 7, Joining::T, 0x0ABC},
      {Bidi::NSM, 9, Joining::T, 0x094D},   {Bidi::NSM, 218, Joining::T, 0x302A},
      {Bidi::NSM, 220, Joining::T, 0x0316}, {Bidi::NSM, 230, Joining::T, 0x0305},
      {Bidi::NSM, 232, Joining::T, 0x0315},
  };
  const auto word = unicode::properties(cp);
  for (const Entry& entry : STAND_INS) {
    if (entry.bidi == unicode::bidi_of(word) &&
        entry.combining_class == unicode::combining_class_of(word) &&
        unicode::is_mark(unicode::properties(entry.cp)) == unicode::is_mark(word) &&
        (!same_joining || entry.joining == unicode::joining_of(word))) {
      return entry.cp;
    }
  }
  return 0;
}

// Our host, refused by the reference parser's domain-to-ASCII only for data it lacks: with
// stand-ins it knows for those code points (their Bidi classes in right-to-left labels, their
// joining types in labels with a non-joiner), the same Bidi, combining, mark and joining
// structure, it accepts the host.
bool refused_for_lacking_data(std::string_view host) {
  std::vector<std::u32string> labels;
  if (!unicode_labels(host, labels)) return false;
  std::string unused;
  if (ada::idna::to_ascii(utf8_domain(labels), unused)) return false;
  bool replaced = false;
  for (auto& label : labels) {
    if (label.empty()) continue;
    const auto first = unicode::bidi_of(unicode::properties(label[0]));
    const bool right_to_left = first == unicode::Bidi::R || first == unicode::Bidi::AL;
    const bool joiners = label.find_first_of(U"\u200C\u200D") != label.npos;
    for (char32_t& cp : label) {
      const Lacks lacks = reference_lacks(cp);
      if (!(right_to_left && lacks.bidi_class) && !(joiners && lacks.joining_type)) continue;
      cp = stand_in(cp, joiners);
      if (cp == 0) return false;
      replaced = true;
    }
  }
  return replaced && ada::idna::to_ascii(utf8_domain(labels), unused);
}

// The reference parser's shortcuts in domain-to-ASCII, where the standard's algorithm (UTS #46
// with CheckBidi and CheckJoiners) refuses the host that it returns:
// - Bidi: it checks the Bidi rule only on labels that hold right-to-left characters, but once
//   any label does, RFC 5893 holds every label to it ("a.\u05D0", "2.\u05D0" fail).
// - ContextJ: it accepts ZERO WIDTH (NON-)JOINER without the context RFC 5892 asks for (a
//   virama before it, or joining letters around it past transparent ones), and refuses a
//   non-joiner whose joining letters are there only past transparent ones ("\u0628\u064E\u200C
//   \u0628": the fatha between is transparent).
// - Punycode: it reads "xn---abc" as an empty basic part, a delimiter and the digits "abc";
//   RFC 3492 consumes the last delimiter only after at least one basic code point, so the
//   leading '-' is a digit, and not a valid one: the label does not decode.
// - Decoded labels: it keeps an "xn--" label of a domain that needs processing without holding
//   the decoded label to the validity criteria ("xn--4zb" decodes to U+08D2, a combining mark,
//   which no label may begin with).
// - Bidi data: its classes predate Unicode 14; code points added since fail its Bidi rule.
// - Joining data: its joining-type lists miss letters (N'Ko's); non-joiners by them fail.
// Where we refuse and it accepts, its own host must break one of these rules; where we accept
// and it refuses, our host must hold a non-joiner that only its whole context allows, or be
// one that it accepts once the code points its data lacks have stand-ins it knows.
bool excused(const ParsedUrl* ours, const ada::result<ada::url_aggregator>& theirs) {
  if (ours != nullptr && !theirs) {
    return joiner_needs_transparent_letters(ours->host()) ||
           (ours->is_special() && refused_for_lacking_data(ours->host()));
  }
  if (ours != nullptr || !theirs) return false;
  const std::string_view host = theirs->get_hostname();
  std::u32string decoded;
  for (std::size_t at = host.find("xn---"); at != host.npos; at = host.find("xn---", at + 1)) {
    const auto end = host.find('.', at);
    const auto label = host.substr(at, end == host.npos ? host.npos : end - at);
    if ((at == 0 || host[at - 1] == '.') &&
        !albumeer::url::punycode_decode(label.substr(4), decoded)) {
      return true;
    }
  }
  std::vector<std::u32string> labels;
  if (!unicode_labels(host, labels)) return false;
  for (std::size_t start = 0, i = 0; i < labels.size(); ++i) {
    if (host.substr(start).starts_with("xn--") && !albumeer::url::decoded_label_valid(labels[i])) {
      return true;
    }
    start = host.find('.', start) + 1;
  }
  bool bidi_domain = false;
  for (const auto& label : labels) {
    if (!albumeer::url::joiners_allowed(label)) return true;
    for (const char32_t cp : label)
      bidi_domain = bidi_domain || albumeer::url::is_right_to_left(cp);
  }
  if (!bidi_domain) return false;
  for (const auto& label : labels) {
    if (!albumeer::url::bidi_rule_holds(label)) return true;
  }
  return false;
}

void compare(std::string_view input, const char* base_text) {
  std::expected<ParsedUrl, std::string> ours = std::unexpected(std::string());
  ada::result<ada::url_aggregator> theirs = ada::parse<ada::url_aggregator>(input, nullptr);
  if (base_text == nullptr) {
    ours = ParsedUrl::parse(input);
  } else {
    static_assert(sizeof(BASES) > 0);
    const auto base = ParsedUrl::parse(base_text);
    const auto ada_base = ada::parse<ada::url_aggregator>(base_text);
    ours = ParsedUrl::parse(input, *base);
    theirs = ada::parse<ada::url_aggregator>(input, &*ada_base);
  }
  const std::string our_href = ours ? ours->href() : std::string();
  const std::string their_href = theirs ? std::string(theirs->get_href()) : std::string();
  if (ours.has_value() == theirs.has_value() && our_href == their_href) return;
  if (excused(ours ? &*ours : nullptr, theirs)) return;
  std::fprintf(stderr, "parsers disagree\ninput: %s\nbase: %s\nours: %s\nada:  %s\n",
               escaped(input).c_str(), base_text ? base_text : "(none)",
               ours ? our_href.c_str() : "failure", theirs ? their_href.c_str() : "failure");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the base; the rest is the input, which the reference parser needs to
  // be well-formed UTF-8.
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!valid_utf8(input)) return 0;
  compare(input, nullptr);
  compare(input, BASES[data[0] % (sizeof BASES / sizeof BASES[0])]);
  return 0;
}

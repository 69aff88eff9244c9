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
// Where we refuse and it accepts, its own host must break one of these rules; where we accept
// and it refuses, our host must hold a non-joiner that only its whole context allows.
bool excused(const ParsedUrl* ours, const ada::result<ada::url_aggregator>& theirs) {
  if (ours != nullptr && !theirs) return joiner_needs_transparent_letters(ours->host());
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

/*
 * Tests the parsing of internationalised domain-name hosts through ParsedUrl, along with the NFC
 * and Punycode helpers it rests on. Table cases cover the Bidi and joiner rules and xn-- labels
 * that must decode to valid text. Other tests check very long labels and domains, canonical
 * composition, Punycode round trips and overflow.
 */
#include <gtest/gtest.h>

#include <string>

#include "url/nfc.h"
#include "url/parsed_url.h"
#include "url/punycode.h"

namespace albumeer::url {
namespace {

// Host of https://{input}/x, or "" where the parse fails.
std::string host_of(const std::string& input) {
  // A failed parse gives an empty host, which matches the table's failure marker.
  const auto url = ParsedUrl::parse("https://" + input + "/x");
  return url ? std::string(url->host()) : std::string();
}

struct HostCase {
  const char* what;
  const char* input;
  const char* host;  // "" for a failure
};

// Cases the public data leaves out.
constexpr HostCase HOST_CASES[] = {
    // The Bidi rule holds for every label once any label is right-to-left, ASCII ones too.
    {"LTR label after RTL one", "\u05D0.0a", ""},
    {"LTR label before RTL one", "0a.\u05D0", ""},
    {"LTR label ending in a hyphen", "\u05D0.ab-", ""},
    {"fine LTR label", "\u05D0.ab", "xn--4db.ab"},
    {"no RTL label, no rule", "\u00DF.0a", "xn--zca.0a"},
    {"RTL label from Punycode", "xn--4db.0a.\u00E4", ""},
    // Code points added in Unicode 14 keep their classes: U+061D is AL, U+089E and U+089F NSM.
    {"RTL label ending in U+061D", "xn--4dbd5sAwca.lo\u00E4ox", "xn--4dbd5sawca.xn--loox-moa"},
    {"RTL label with marks U+089F, U+089E", "xn--twbdx2tdb.b.\u00E4", "xn--twbdx2tdb.b.xn--4ca"},
    {"label beginning with U+089F", "\u089F\u05D0", ""},
    // ZERO WIDTH NON-JOINER and JOINER in their real context.
    {"ZWNJ after virama", "\u0915\u094D\u200C\u0937", "xn--11b2ezcs70k"},
    {"ZWNJ between joining letters, marks before", "\u0628\u064E\u200C\u0628", "xn--ngba7iz95i"},
    {"ZWNJ between joining letters, marks after", "\u0628\u200C\u064E\u0628", "xn--ngba7iy95i"},
    {"ZWNJ before a dual-joining N'Ko letter", "\u0628\u06CE\u200C\u07E9", "xn--ngb64am1af02e"},
    {"ZWNJ after right-joining letter", "\u0627\u200C\u0628", ""},
    {"ZWNJ before left-joining side only", "\u0628\u200C\u0627", "xn--mgbb899q"},
    {"ZWNJ at the end", "\u0628\u200C", ""},
    {"ZWNJ between Latin letters", "a\u200Cb", ""},
    {"ZWJ after virama", "\u0915\u094D\u200D", "xn--11b6iy14e"},
    {"ZWJ after a mark that is no virama", "\u0628\u064E\u200D", ""},
    // xn-- labels in a domain that needs processing are decoded and checked.
    {"decodes to an xn-- label", "\u00E4.xn--xn--zca-hia", ""},
    {"decodes to xn--\u00E4", "\u00E4.xn--xn---ooa", ""},
    {"valid Punycode", "\u00E4.xn--zca", "xn--4ca.xn--zca"},
    {"invalid Punycode", "\u00E4.xn--a", ""},
    {"decodes to ASCII only", "\u00E4.xn--abc-", ""},
    {"empty Punycode", "\u00E4.xn--", ""},
    {"decodes to a mapped letter", "\u00E4.xn--3ba", ""},
    {"decodes to text not in NFC", "\u00E4.xn--a-xbb", ""},
    {"decodes to a leading combining mark", "\u00E4.xn--4zb", ""},
    {"upper-case prefix", "\u00E4.XN--ZCA", "xn--4ca.xn--zca"},
};

TEST(Idna, HostsTheDataLeavesOut) {
  // Each case prints its description on failure.
  for (const auto& c : HOST_CASES) EXPECT_EQ(host_of(c.input), c.host) << c.what;
}

TEST(Idna, LongLabelsAndManyLabelsAreAccepted) {
  // 2000 copies of one letter encode as 4ca for the first copy and one a for each further copy,
  // far past the 63-byte DNS label length.
  std::string label, expected = "xn--4ca";
  for (int i = 0; i < 2000; ++i) label += "\u00E4";
  expected.append(1999, 'a');
  EXPECT_EQ(host_of(label), expected);

  std::string domain, ascii;
  // The domain has 100000 labels, and each is encoded on its own as xn--4ca.
  for (int i = 0; i < 100000; ++i) {
    domain += i == 0 ? "\u00E4" : ".\u00E4";
    ascii += i == 0 ? "xn--4ca" : ".xn--4ca";
  }
  EXPECT_EQ(host_of(domain), ascii);
}

TEST(Idna, NormalisesToNfc) {
  struct Case {
    const char* what;
    std::u32string in, nfc;
  };
  const Case cases[] = {
      {"marks composed in canonical order", U"a\u0323\u0302", U"\u1EAD"},
      {"marks reordered first", U"a\u0302\u0323", U"\u1EAD"},
      {"composite with a mark that reorders", U"\u1E0B\u0323", U"\u1E0D\u0307"},
      {"uncomposable marks reordered", U"q\u0307\u0323", U"q\u0323\u0307"},
      {"second mark of the same class blocked", U"a\u0301\u0301", U"\u00E1\u0301"},
      {"no starter", U"\u0301a", U"\u0301a"},
      {"Hangul jamo", U"\u1100\u1161\u11A8", U"\uAC01"},
      {"Hangul syllable and trailing jamo", U"\uAC00\u11A8", U"\uAC01"},
      {"composition exclusion", U"\u0958", U"\u0915\u093C"},
      {"singleton", U"\u212B", U"\u00C5"},
  };
  for (const auto& c : cases) {
    std::u32string text = c.in;
    // to_nfc rewrites the UTF-32 text in place.
    to_nfc(text);
    EXPECT_TRUE(text == c.nfc) << c.what;
  }
}

TEST(Idna, PunycodeRoundTripsAndRefusesOverflow) {
  std::u32string text;
  // Code points start at 0x4E00 and step by 3, with each multiple of 7 replaced by the basic
  // letter a, so basic and non-basic code points mix. 0x10FFFF then adds the top of the code point
  // range.
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 2000; cp += 3) text.push_back(cp % 7 == 0 ? U'a' : cp);
  text.push_back(0x10FFFF);
  std::string encoded;
  ASSERT_TRUE(punycode_encode(text, encoded));
  std::u32string decoded;
  // Decoding the encoder's output must give back exactly the input.
  ASSERT_TRUE(punycode_decode(encoded, decoded));
  EXPECT_EQ(decoded, text);

  // Overflowing deltas, a digit run cut short, a lone delimiter, non-ASCII basic code points.
  for (const char* bad : {"99999999999", "zzzzzzzzzzzz", "b", "-", "\xC3\xA4-x"}) {
    EXPECT_FALSE(punycode_decode(bad, decoded)) << bad;
  }
}

}  // namespace
}  // namespace albumeer::url

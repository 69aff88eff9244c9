/*
 * Table-driven checks of three asset helpers: how asset_key turns a relative name into a
 * slash-rooted key, how percent_decode treats escapes, and how utf8_lossy substitutes invalid byte
 * runs. Each case pairs an input with its exact expected output.
 */
#include <gtest/gtest.h>

#include "context/assets/asset_key.h"
#include "context/assets/utf8_text.h"

namespace albumeer::context {
namespace {

// Both '/' and '\' separate parts, and empty and '.' parts vanish. '..' and '...' stay as literal
// parts, so 'a/../b' keeps its '..' instead of collapsing. An input made only of separators and
// dots yields the bare root '/'.
TEST(AssetKey, SplitsAtBothSlashesAndDropsEmptyAndDotParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"},
      {"assets//index-gCbHpFBT.css", "/assets/index-gCbHpFBT.css"},
      {"./assets/./x.css", "/assets/x.css"},
      {"assets\\x.css", "/assets/x.css"},
      {"/\\a/", "/a"},
      {"a/../b", "/a/../b"},
      {"..", "/.."},
      {"...", "/..."},
      {"", "/"},
      {"/./\\//", "/"},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(asset_key(name), key) << name;
  }
}

// An escape needs '%' and exactly two hex digits of either case. Otherwise the '%' is kept and
// scanning moves on one byte, which is why '%%41' gives '%A'. Decoded bytes are raw, so a NUL and
// a byte above 0x7f both come through, and the s literal keeps the NUL inside the expected string.
TEST(Utf8Text, PercentDecodesOnlyWellFormedEscapes) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"%61%2Fb%2fc", "a/b/c"}, {"%", "%"},       {"%4", "%4"},   {"%G1", "%G1"},
      {"%%41", "%A"},           {"a%20b", "a b"}, {"%00", "\0"s}, {"%ff", "\xff"},
  };
  for (const auto& [text, decoded] : cases) {
    EXPECT_EQ(percent_decode(text), decoded) << text;
  }
}

// Valid multi-byte text passes unchanged. A bad lead or continuation byte gives one R per rejected
// byte. A valid but truncated prefix collapses to a single R.
TEST(Utf8Text, ReplacesEachInvalidSequenceLikeTheWhatwgDecoder) {
  // R is the three-byte sequence the decoder writes in place of each invalid run.
  constexpr const char* R = "\xef\xbf\xbd";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xe4\xbd\xa0\xf0\x9f\x98\x80", "\xe4\xbd\xa0\xf0\x9f\x98\x80"},
      {"a\xff"
       "b",
       std::string("a") + R + "b"},
      {"\xc0\xaf", std::string(R) + R},                  // overlong lead bytes are invalid
      {"\xe0\x80\x80", std::string(R) + R + R},          // below the E0 range
      {"\xed\xa0\x80", std::string(R) + R + R},          // surrogate
      {"\xf4\x90\x80\x80", std::string(R) + R + R + R},  // above U+10FFFF
      {"\xe4\xbd", R},                                   // truncated at the end
      {"\xe4\xbd"
       "a",
       std::string(R) + "a"},  // cut short, next byte read again
      {"\xf0\x9f\x98", R},
      {"\x80", R},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(utf8_lossy(bytes), text);
  }
}

}  // namespace
}  // namespace albumeer::context

#include "appshell/download_name.h"

#include <gtest/gtest.h>

#include <string>

namespace albumeer::appshell {
namespace {

using namespace std::string_literals;

TEST(PlainDownloadName, Cases) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  const Case cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"相册 2024.zip", "相册 2024.zip"},
      {".bash_profile", "bash_profile"},
      {"...hidden", "hidden"},
      {"a.b.c", "a.b.c"},
      {"../escape.sh", "escape.sh"},
      {"../../.ssh/authorized_keys", "authorized_keys"},
      {"a/b", "b"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\evil.desktop", "evil.desktop"},
      {"dir/", "download"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"/", "download"},
      {"\n\t", "download"},
      {"evil\0.sh"s, "evil.sh"},
      {"two\nlines\r.txt", "twolines.txt"},
      {"bell\x07\x1b[31m\x7f.txt", "bell[31m.txt"},
      {"c1\xC2\x85\xC2\x9F.txt", "c1.txt"},
      {"\n.profile", "profile"},
      {"nbsp\xC2\xA0ok", "nbsp\xC2\xA0ok"},
      {"bad\xFF\xC0\xAF.txt", "bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
      {"surrogate\xED\xA0\x80", "surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut\xE6\x97", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Format characters: bidirectional overrides and isolates, zero-width characters, the
      // byte order mark, a soft hyphen, tags (U+E0001 and U+E0020..E007F).
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"\u202Dcheck\u202C\u2066out\u2069.txt", "checkout.txt"},
      {"zero\u200Bwidth\u200C\u200D\u2060.txt", "zerowidth.txt"},
      {"\uFEFFbom.txt", "bom.txt"},
      {"soft\u00ADhyphen\u061C.txt", "softhyphen.txt"},
      {"tag\U000E0001\U000E0041\U000E007F.txt", "tag.txt"},
      {"\u200E\u200F", "download"},
      // White space and dots at either end, which hide or look like nothing.
      {"   ", "download"},
      {" .bashrc", "bashrc"},
      {". . .profile", "profile"},
      {"report.pdf . ", "report.pdf"},
      {"\u3000\u00A0wide\u2003.txt\u205F", "wide\u2003.txt"},
      {"\u202E \u200B.x", "x"},
      {"in side.txt", "in side.txt"},
  };
  for (const auto& [suggested, expected] : cases) {
    EXPECT_EQ(plain_download_name(suggested), expected) << "suggested: " << suggested;
  }
}

TEST(PlainDownloadName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  EXPECT_EQ(plain_download_name(std::string(300, 'a') + ".tar.gz"), std::string(241, 'a') + ".gz");

  // Three-byte characters after two ASCII ones: the cut at 240 bytes would split one.
  std::string han = "ab";
  for (int i = 0; i < 100; ++i) han += "相";
  EXPECT_EQ(plain_download_name(han + ".jpg"), han.substr(0, 239) + ".jpg");

  // An extension too long to keep is cut with the rest.
  EXPECT_EQ(plain_download_name("x." + std::string(400, 'e')), "x." + std::string(242, 'e'));

  EXPECT_EQ(plain_download_name(std::string(244, 'b')), std::string(244, 'b'));
  EXPECT_EQ(plain_download_name(std::string(245, 'b')), std::string(244, 'b'));
  // A cut that ends in white space loses it.
  EXPECT_EQ(plain_download_name(std::string(240, 'c') + "    dddd"), std::string(240, 'c'));
}

}  // namespace
}  // namespace albumeer::appshell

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
  };
  for (const auto& [suggested, expected] : cases) {
    EXPECT_EQ(plain_download_name(suggested), expected) << "suggested: " << suggested;
  }
}

TEST(PlainDownloadName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  const std::string long_ascii = plain_download_name(std::string(300, 'a') + ".tar.gz");
  EXPECT_EQ(long_ascii, std::string(252, 'a') + ".gz");

  // Three-byte characters: the cut falls between two of them.
  std::string han;
  for (int i = 0; i < 100; ++i) han += "相";
  const std::string long_han = plain_download_name(han + ".jpg");
  EXPECT_EQ(long_han.size(), 249u + 4u);
  EXPECT_EQ(long_han, han.substr(0, 249) + ".jpg");

  // An extension too long to keep is cut with the rest.
  const std::string long_extension = plain_download_name("x." + std::string(400, 'e'));
  EXPECT_EQ(long_extension, "x." + std::string(253, 'e'));

  EXPECT_EQ(plain_download_name(std::string(255, 'b')), std::string(255, 'b'));
}

}  // namespace
}  // namespace albumeer::appshell

/*
 * Tests the JSON text of an update check: null when there is no record, a compact object with
 * fields in a fixed order, and a string writer that escapes only what JSON requires, with each
 * output read back by nlohmann::json.
 */
#include "updater/update_info.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace albumeer::updater {
namespace {

TEST(SerializeUpdateCheckResult, NoRecordIsExactlyNull) {
  // Without a record, the text is the JSON literal null.
  EXPECT_EQ(serialize_update_check_result(std::nullopt).value(), "null");
}

TEST(SerializeUpdateCheckResult, CompactObjectInFieldOrder) {
  const std::string url = "https://cdn.lumaret.example/v140/app.exe";  // 40 bytes
  const std::string sha(64, 'a');
  const auto text = serialize_update_check_result(UpdateInfo{"1.4.0", "", url, sha}).value();
  EXPECT_EQ(text, "{\"version\":\"1.4.0\",\"notes\":\"\",\"url\":\"" + url + "\",\"sha256\":\"" +
                      sha + "\"}");
  // 46 fixed bytes of keys, quotes, colons, commas and braces, plus 5 + 0 + 40 + 64 value bytes,
  // make 155.
  EXPECT_EQ(text.size(), 155u);
}

TEST(AppendJsonString, MinimalEscaping) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"line\nfeed\ttab\rcr", R"(line\nfeed\ttab\rcr)"},
      {"\b\f", R"(\b\f)"},
      {std::string("\x01\x1f\x1b", 3), R"(\u0001\u001f\u001b)"},
      {std::string("\0", 1), R"(\u0000)"},
      {"say \"hi\" \\ there", R"(say \"hi\" \\ there)"},
      {"a/b\x7f", "a/b\x7f"},
      {"\xE4\xB8\xAD\xE6\x96\x87 \xE2\x80\xA8\xE2\x80\xA9",
       "\xE4\xB8\xAD\xE6\x96\x87 \xE2\x80\xA8\xE2\x80\xA9"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(c.in, out);
    EXPECT_EQ(out, "\"" + c.out + "\"") << c.out;
    // Any conforming reader gives the text back.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.in);
  }
}

TEST(SerializeUpdateInfo, LengthIsFixedPartPlusValues) {
  const UpdateInfo info{"1.4.0-rc.1+build.7", "notes", "https://x.example/a", std::string(64, 'f')};
  std::string out = "prefix";
  ASSERT_TRUE(serialize_update_info(info, out).has_value());
  // The output is appended after the 6-byte prefix, and no value needs escaping, so the length is
  // the prefix plus the 46 fixed bytes plus the raw values.
  EXPECT_EQ(out.size(), 6 + 46 + info.version.size() + info.notes.size() + info.url.size() +
                            info.sha256.size());
  // Having no space anywhere shows that the object is compact.
  EXPECT_EQ(out.find(' '), std::string::npos);
}

}  // namespace
}  // namespace albumeer::updater

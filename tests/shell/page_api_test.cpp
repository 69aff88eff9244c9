#include "appshell/page_api.h"

#include <gtest/gtest.h>

namespace albumeer::appshell {
namespace {

TEST(ParsePageMessage, ReadsJsonArgumentsBytesAndMissingArguments) {
  auto json = parse_page_message(R"({"cmd":"open_gallery","key":"k1","args":{"url":"x"}})");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->command, "open_gallery");
  EXPECT_EQ(json->invoke_key, "k1");
  EXPECT_EQ(std::get<nlohmann::json>(json->args), (nlohmann::json{{"url", "x"}}));

  auto bytes = parse_page_message(R"({"cmd":"open_gallery","key":"k1","bytes":[0,7,255]})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<RawBytes>(bytes->args), (RawBytes{0, 7, 255}));

  auto bare = parse_page_message(R"({"cmd":"foo"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->invoke_key, "");
  EXPECT_EQ(std::get<nlohmann::json>(bare->args), nlohmann::json::object());

  auto null_args = parse_page_message(R"({"cmd":"foo","args":null})");
  ASSERT_TRUE(null_args);
  EXPECT_TRUE(std::get<nlohmann::json>(null_args->args).is_null());
}

TEST(ParsePageMessage, RefusesMalformedMessages) {
  for (const char* text : {"", "[]", "\"open_gallery\"", R"({"key":"k"})", R"({"cmd":5})",
                           R"({"cmd":"a","bytes":[256]})", R"({"cmd":"a","bytes":[-1]})",
                           R"({"cmd":"a","bytes":"AAE="})"}) {
    EXPECT_FALSE(parse_page_message(text)) << text;
  }
}

TEST(PageApiScript, CarriesTheKeyAndLabelsAsScriptStrings) {
  const auto script = page_api_script("0123abcd", "main", "we\"ird</script>");
  EXPECT_NE(script.find("\"0123abcd\""), std::string::npos);
  EXPECT_NE(script.find("label: \"main\""), std::string::npos);
  EXPECT_NE(script.find("label: \"we\\\"ird</script>\""), std::string::npos);
  EXPECT_NE(script.find("__ALBUMEER_IPC__"), std::string::npos);
}

TEST(PageRejection, CarriesTheWholeText) {
  const std::string text("Command a\0b not found", 21);
  EXPECT_EQ(nlohmann::json::parse(page_rejection_json(text)),
            (nlohmann::json{{PAGE_REJECTION_KEY, text}}));
  // Bytes that are not UTF-8 (a system text, say) still make a reply.
  EXPECT_EQ(nlohmann::json::parse(page_rejection_json("bad \xff"))[PAGE_REJECTION_KEY],
            "bad \xef\xbf\xbd");
}

}  // namespace
}  // namespace albumeer::appshell

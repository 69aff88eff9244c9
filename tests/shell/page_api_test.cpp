#include "appshell/page_api.h"

#include <gtest/gtest.h>

namespace albumeer::appshell {
namespace {

TEST(ParsePageArgs, ReadsJsonArgumentsBytesAndMissingArguments) {
  EXPECT_EQ(std::get<nlohmann::json>(*parse_page_args(R"({"url":"x"})")),
            (nlohmann::json{{"url", "x"}}));
  EXPECT_TRUE(std::get<nlohmann::json>(*parse_page_args("null")).is_null());
  EXPECT_EQ(std::get<nlohmann::json>(*parse_page_args(std::nullopt)), nlohmann::json::object());
  EXPECT_EQ(std::get<RawBytes>(*parse_page_bytes("[0,7,255]")), (RawBytes{0, 7, 255}));
}

TEST(ParsePageArgs, RefusesMalformedArguments) {
  EXPECT_EQ(parse_page_args("{").error(), "arguments are not JSON");
  for (const char* text : {"", "[256]", "[-1]", "[1.5]", R"("AAE=")", "{}"}) {
    EXPECT_FALSE(parse_page_bytes(text)) << text;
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

/*
 * Tests for the page API helpers. `parse_page_args` turns JSON text into a json value,
 * `parse_page_bytes` decodes strict base64 into raw bytes, and both report fixed error texts. The
 * script builders keep the key in the bridge script only, and `page_rejection_json` wraps any
 * error text in a one-key JSON object.
 */
#include "appshell/page_api.h"

#include <gtest/gtest.h>

namespace albumeer::appshell {
namespace {

TEST(ParsePageArgs, ReadsJsonArgumentsBytesAndMissingArguments) {
  EXPECT_EQ(std::get<nlohmann::json>(*parse_page_args(R"({"url":"x"})")),
            (nlohmann::json{{"url", "x"}}));
  EXPECT_TRUE(std::get<nlohmann::json>(*parse_page_args("null")).is_null());
  // With no argument text at all, the result is an empty object, while the text "null" stays a
  // JSON null.
  EXPECT_EQ(std::get<nlohmann::json>(*parse_page_args(std::nullopt)), nlohmann::json::object());
}

TEST(ParsePageBytes, DecodesBase64) {
  struct Case {
    const char* base64;
    RawBytes bytes;
  };
  const Case cases[] = {
      {"", {}},
      {"AAf/", {0, 7, 255}},
      {"AA==", {0}},
      {"AAE=", {0, 1}},
      {"+/+/", {0xFB, 0xFF, 0xBF}},
      {"aGVsbG8gd29ybGQ=", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
  };
  for (const auto& [base64, bytes] : cases) {
    EXPECT_EQ(std::get<RawBytes>(*parse_page_bytes(base64)), bytes) << base64;
  }
}

TEST(ParsePageArgs, RefusesMalformedArguments) {
  // These inputs are refused rather than decoded loosely: a trailing newline, a space or a '-' is
  // enough to reject the whole text.
  EXPECT_EQ(parse_page_args("{").error(), "arguments are not JSON");
  // Not base64: wrong length, a character outside the alphabet, misplaced padding, or
  // unused bits that are not zero.
  for (const char* text : {"A", "AAE", "[0,7,255]", "AA=A", "A===", "AAE-", "AA E", "AB==",
                           "AAF=", "AAAA\n"}) {
    EXPECT_EQ(parse_page_bytes(text).error(), "bytes are not base64") << text;
  }
}

// The label is written as an escaped script string: the quote gets a backslash and "</script>" is
// kept as it is. Neither the key nor the handler name may appear in the page API script.
TEST(PageApiScript, CarriesTheLabelsAsScriptStringsAndTheKeyOnlyInTheBridge) {
  const auto script = page_api_script("main", "we\"ird</script>");
  const auto bridge = page_bridge_script("0123abcd");
  EXPECT_NE(bridge.find("\"0123abcd\""), std::string::npos);
  EXPECT_EQ(script.find("0123abcd"), std::string::npos);
  EXPECT_EQ(script.find(PAGE_MESSAGE_HANDLER), std::string::npos);
  EXPECT_NE(script.find("label: \"main\""), std::string::npos);
  EXPECT_NE(script.find("label: \"we\\\"ird</script>\""), std::string::npos);
  EXPECT_NE(script.find("__ALBUMEER_IPC__"), std::string::npos);
}

TEST(PageRejection, CarriesTheWholeText) {
  // The length-taking constructor keeps the embedded NUL, so the check covers all 21 bytes and not
  // just the text before the NUL.
  const std::string text("Command a\0b not found", 21);
  EXPECT_EQ(nlohmann::json::parse(page_rejection_json(text)),
            (nlohmann::json{{PAGE_REJECTION_KEY, text}}));
  // Bytes that are not UTF-8 (a system text, say) still make a reply.
  EXPECT_EQ(nlohmann::json::parse(page_rejection_json("bad \xff"))[PAGE_REJECTION_KEY],
            "bad \xef\xbf\xbd");
}

}  // namespace
}  // namespace albumeer::appshell

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "url/parsed_url.h"
#include "wpt_data.h"

namespace albumeer::url {
namespace {

std::string testdata_path() { return testing::data_file("URL_TESTDATA", "urltestdata.json"); }

std::string show(const std::string& input, const nlohmann::json* base) {
  return "input <" + input + "> base <" + (base == nullptr ? "null" : base->get<std::string>()) +
         ">";
}

TEST(UrlConformance, DataIsReadAsJavaScriptWritesIt) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"(["a\uD800b"])",
       "a\xEF\xBF\xBD"
       "b"},
      {R"(["\uDC00"])", "\xEF\xBF\xBD"},
      {R"(["\uD800\uD800"])", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"(["\uD83D\uDE00"])", "\xF0\x9F\x98\x80"},
      {R"(["\\uD800"])", "\\uD800"},
      {R"(["\u00e9\n"])", "\xC3\xA9\n"},
  };
  for (const auto& c : cases) {
    const auto value = nlohmann::json::parse(testing::replace_lone_surrogates(c.json));
    EXPECT_EQ(value.at(0).get<std::string>(), c.text) << c.json;
  }
  const auto entry = nlohmann::json::parse(R"({"input": "x"})");
  EXPECT_EQ(testing::base_of(entry), nullptr);
}

TEST(UrlConformance, EveryEntryOfTheTestDataMatches) {
  const auto entries = testing::read_data(testdata_path());
  int checked = 0;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    const auto input = entry.at("input").get<std::string>();
    const auto* base_text = testing::base_of(entry);
    ++checked;
    SCOPED_TRACE(show(input, base_text));

    std::expected<ParsedUrl, std::string> url = std::unexpected(std::string("base failed"));
    if (base_text == nullptr) {
      url = ParsedUrl::parse(input);
    } else if (const auto base = ParsedUrl::parse(base_text->get<std::string>())) {
      url = ParsedUrl::parse(input, *base);
    }
    if (entry.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed: " << url.error();
      continue;
    }
    const auto port = url->port() ? std::to_string(*url->port()) : std::string();
    const auto query = std::string(url->query().value_or(""));
    const auto fragment = std::string(url->fragment().value_or(""));
    EXPECT_EQ(url->href(), entry.at("href").get<std::string>());
    if (entry.contains("origin")) {
      EXPECT_EQ(url->origin(), entry.at("origin").get<std::string>());
    }
    EXPECT_EQ(std::string(url->scheme()) + ":", entry.at("protocol").get<std::string>());
    EXPECT_EQ(url->username(), entry.at("username").get<std::string>());
    EXPECT_EQ(url->password(), entry.at("password").get<std::string>());
    EXPECT_EQ(std::string(url->host()) + (port.empty() ? "" : ":" + port),
              entry.at("host").get<std::string>());
    EXPECT_EQ(url->host(), entry.at("hostname").get<std::string>());
    EXPECT_EQ(port, entry.at("port").get<std::string>());
    EXPECT_EQ(url->path(), entry.at("pathname").get<std::string>());
    EXPECT_EQ(query.empty() ? "" : "?" + query, entry.at("search").get<std::string>());
    EXPECT_EQ(fragment.empty() ? "" : "#" + fragment, entry.at("hash").get<std::string>());
  }
  EXPECT_GT(checked, 0);
}

// The host data files: each input as the host of https://{input}/x, and the host that comes out
// of it, or null where the parse fails. Strings between the entries are comments.
void check_host_data(const std::string& path) {
  const auto entries = testing::read_data(path);
  int checked = 0;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    const auto input = entry.at("input").get<std::string>();
    // An empty host cannot be written into a URL; the web platform's own harness skips it too.
    if (input.empty()) continue;
    ++checked;
    const auto url = ParsedUrl::parse("https://" + input + "/x");
    const auto& output = entry.at("output");
    if (output.is_null()) {
      EXPECT_FALSE(url.has_value()) << "<" << input << "> parsed as " << url->href();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "<" << input << "> failed: " << url.error();
      continue;
    }
    const auto host = output.get<std::string>();
    EXPECT_EQ(url->host(), host) << "<" << input << ">";
    EXPECT_EQ(url->path(), "/x") << "<" << input << ">";
    EXPECT_EQ(url->href(), "https://" + host + "/x") << "<" << input << ">";
  }
  EXPECT_GT(checked, 0);
}

TEST(UrlConformance, EveryEntryOfTheToAsciiDataMatches) {
  check_host_data(testing::data_file("URL_TOASCII_TESTDATA", "toascii.json"));
}

TEST(UrlConformance, EveryEntryOfTheIdnaDataMatches) {
  check_host_data(testing::data_file("URL_IDNA_TESTDATA", "IdnaTestV2.json"));
}

}  // namespace
}  // namespace albumeer::url

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "url/parsed_url.h"
#include "wpt_data.h"

namespace albumeer::url {
namespace {

// Entries that cannot pass because of ICU's UTS #46 processing, by input. For an ASCII "xn--"
// label whose Punycode does not decode to a valid label (or is empty), ICU 72 reports
// UIDNA_ERROR_INVALID_ACE_LABEL and the parse fails; the data expects the label kept, lower-cased.
constexpr const char* INVALID_ACE_LABEL = "ICU: UIDNA_ERROR_INVALID_ACE_LABEL";
struct IdnaException {
  const char* input;
  const char* reason;
};
constexpr IdnaException IDNA_EXCEPTIONS[] = {
    {"http://a.b.c.xn--pokxncvks", INVALID_ACE_LABEL},
    {"http://a.b.c.XN--pokxncvks", INVALID_ACE_LABEL},
    {"http://a.b.c.Xn--pokxncvks", INVALID_ACE_LABEL},
    {"http://10.0.0.xn--pokxncvks", INVALID_ACE_LABEL},
    {"http://10.0.0.XN--pokxncvks", INVALID_ACE_LABEL},
    {"http://10.0.0.xN--pokxncvks", INVALID_ACE_LABEL},
    {"file://xn--/p", INVALID_ACE_LABEL},
    {"https://xn--/", INVALID_ACE_LABEL},
};

std::string testdata_path() { return testing::data_file("URL_TESTDATA", "urltestdata.json"); }

const IdnaException* find_exception(const std::string& input) {
  for (const auto& e : IDNA_EXCEPTIONS) {
    if (input == e.input) return &e;
  }
  return nullptr;
}

std::string show(const std::string& input, const nlohmann::json* base) {
  return "input <" + input + "> base <" + (base == nullptr ? "null" : base->get<std::string>()) + ">";
}

TEST(UrlConformance, DataIsReadAsJavaScriptWritesIt) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"(["a\uD800b"])", "a\xEF\xBF\xBD" "b"},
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
  std::set<std::string> exceptions_seen;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    const auto input = entry.at("input").get<std::string>();
    const auto* base_text = testing::base_of(entry);
    if (const auto* exception = find_exception(input)) {
      // Listed entries expect a URL that ICU refuses; once one parses, its row can go.
      exceptions_seen.insert(exception->input);
      EXPECT_FALSE(ParsedUrl::parse(input).has_value()) << input << " no longer needs its row";
      continue;
    }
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
  // A listed exception must still be in the default data; drop it from the table when it goes.
  if (std::getenv("URL_TESTDATA") != nullptr) return;
  for (const auto& e : IDNA_EXCEPTIONS) {
    EXPECT_TRUE(exceptions_seen.contains(e.input)) << e.input << " (" << e.reason << ")";
  }
}

}  // namespace
}  // namespace albumeer::url

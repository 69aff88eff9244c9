#include "url/parsed_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace albumeer::url {
namespace {

// Inputs the program itself relies on; `expected` empty means the parse must fail.
struct DependedCase {
  const char* input;
  const char* base;  // nullptr: parsed without a base
  std::optional<std::string> expected;
};

const DependedCase DEPENDED_CASES[] = {
    {"", nullptr, std::nullopt},
    {"example.com", nullptr, std::nullopt},
    {"example.com:8080", nullptr, "example.com:8080"},
    {"127.0.0.1:8080", nullptr, std::nullopt},
    {"HTTPS://Example.COM:443", nullptr, "https://example.com/"},
    {"  https://a.b  ", nullptr, "https://a.b/"},
    {"http://a.b:80/x", nullptr, "http://a.b/x"},
    {"", "https://g.example/photos/album?x#f", "https://g.example/photos/album?x"},
    {"   ", "https://g.example/photos/album?x#f", "https://g.example/photos/album?x"},
    {"/setup.exe", "https://g.example/photos/album?x#f", "https://g.example/setup.exe"},
    {"setup.exe", "https://g.example/photos/album?x#f", "https://g.example/photos/setup.exe"},
    {"//cdn.example/s.exe", "https://g.example/photos/album?x#f", "https://cdn.example/s.exe"},
    {"?q", "https://g.example/photos/album?x#f", "https://g.example/photos/album?q"},
    {"https://h.example/p?a\\b\"c#d\\e\"f", nullptr, "https://h.example/p?a\\b%22c#d\\e%22f"},
    {"x:p?a\\b\"c#d\\e\"f", nullptr, "x:p?a\\b%22c#d\\e%22f"},
};

TEST(ParsedUrl, CasesTheProgramDependsOn) {
  for (const auto& c : DEPENDED_CASES) {
    SCOPED_TRACE(std::string("input <") + c.input + "> base <" + (c.base ? c.base : "none") + ">");
    std::expected<ParsedUrl, std::string> url = std::unexpected(std::string());
    if (c.base == nullptr) {
      url = ParsedUrl::parse(c.input);
    } else {
      const auto base = ParsedUrl::parse(c.base);
      ASSERT_TRUE(base.has_value());
      url = ParsedUrl::parse(c.input, *base);
    }
    if (!c.expected) {
      EXPECT_FALSE(url.has_value()) << url->href();
      continue;
    }
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(url->href(), *c.expected);
  }
}

}  // namespace
}  // namespace albumeer::url

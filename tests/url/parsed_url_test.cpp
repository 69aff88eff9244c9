#include "url/parsed_url.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

TEST(ParsedUrl, AccessorsSplitTheSerialization) {
  const auto url = ParsedUrl::parse("HTTPS://us%65r:p%3Ass@G.Example:8443/a/./b/../c?q=1#top");
  ASSERT_TRUE(url.has_value()) << url.error();
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "us%65r");
  EXPECT_EQ(url->password(), "p%3Ass");
  EXPECT_EQ(url->host(), "g.example");
  EXPECT_TRUE(url->has_host());
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/c");
  EXPECT_EQ(url->query(), "q=1");
  EXPECT_EQ(url->fragment(), "top");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->serialize_without_fragment(), "https://us%65r:p%3Ass@g.example:8443/a/c?q=1");
  EXPECT_EQ(url->origin(), "https://g.example:8443");
  EXPECT_EQ(url->without_credentials().href(), "https://g.example:8443/a/c?q=1#top");
  EXPECT_EQ(url->without_credentials_and_fragment().href(), "https://g.example:8443/a/c?q=1");
  EXPECT_EQ(url->without_credentials().port(), 8443);
}

TEST(ParsedUrl, AbsentPartsDifferFromEmptyOnes) {
  const auto empty = ParsedUrl::parse("https://h.example/?#");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  EXPECT_EQ(empty->without_credentials_and_fragment().href(), "https://h.example/?");

  const auto opaque = ParsedUrl::parse("mailto:someone@example.com");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_FALSE(opaque->has_host());
  EXPECT_EQ(opaque->host(), "");
  EXPECT_EQ(opaque->username(), "");
  EXPECT_EQ(opaque->path(), "someone@example.com");
  EXPECT_EQ(opaque->query(), std::nullopt);
  EXPECT_EQ(opaque->fragment(), std::nullopt);
  EXPECT_FALSE(opaque->is_special());
  EXPECT_EQ(opaque->origin(), "null");

  // A user name with an empty password, and a path that needs "/." to keep its meaning.
  const auto user_only = ParsedUrl::parse("ftp://u:@h.example/");
  ASSERT_TRUE(user_only.has_value());
  EXPECT_EQ(user_only->href(), "ftp://u@h.example/");
  EXPECT_EQ(user_only->username(), "u");
  EXPECT_EQ(user_only->password(), "");
  const auto dotted = ParsedUrl::parse("web+x:/.//p");
  ASSERT_TRUE(dotted.has_value());
  EXPECT_EQ(dotted->path(), "//p");
  EXPECT_EQ(dotted->without_credentials().href(), "web+x:/.//p");
}

// Inputs at the edges of the one-pass parser, each parsed as it is and with a leading space,
// which only the full parser takes (it trims it): the two must agree to the last accessor.
TEST(ParsedUrl, OnePassAndFullParserAgree) {
  const char* const absolute[] = {
      "https://Example.COM/a",
      "HTTP://h.example/",
      "HtTpS://h/",
      "wss://h:443/",
      "ws://h:80",
      "ftp://h:21/x",
      "https://h:0443/",
      "https://h:08080/",
      "https://h:0/",
      "https://h:/",
      "https://h:65535/",
      "https://h:65536/",
      "https://h:8o/",
      "https://u:p@h/",
      "https://u:@h/",
      "https://:p@h/",
      "https://@h/",
      "https://u@h@i/",
      "https://u:p:q@h/",
      "https://u%40@h/",
      "https://u@/",
      "https://1.2.3.4/",
      "https://01.2.3.4/",
      "https://1.2.3.4./",
      "https://0x7f.1/",
      "https://a.1/",
      "https://1.2.3/",
      "https://256.1.1.1/",
      "https://a.b.c1/",
      "https://a.0x/",
      "https://xn--bcher-kva.example/",
      "https://XN--bcher-kva.example/",
      "https://xn--a.example/",
      "https://a.xn--/",
      "https://b\xC3\xBC"
      "cher.example/",
      "https://a%41.example/",
      "https://a b/",
      "https://a<b/",
      "https://a^b/",
      "https://a\tb/",
      "https://[::1]/",
      "https://[::1]x/",
      "https://[0:0::1]:8080/",
      "https://[::1/",
      "https://a]b/",
      "https://[::1]]/",
      "https://[a@b/c]",
      "https://[h@x#]/",
      "https://[::1]@h/",
      "https://h!$&'()*+,;=.example/",
      "https://a..b/",
      "https://./",
      "https:///h/",
      "https://\\h/",
      "https://h\\p",
      "https://h/p\\q",
      "https://h/a/./b",
      "https://h/a/../b",
      "https://h/a/%2e/b",
      "https://h/a/%2E%2e/b",
      "https://h/.well-known/x",
      "https://h/..x/y",
      "https://h/a/.",
      "https://h/a/..",
      "https://h/a/%2e",
      "https://h/a b",
      "https://h/\xC3\xA9",
      "https://h/\xFF",
      "https://h/a\tb",
      "https://h/a\"<>`{}^|b",
      "https://h/%zz",
      "https://h",
      "https://h?q",
      "https://h#f",
      "https://h/?a b'c\"d",
      "https://h/?\xC3\xA9#\xC3\xA9",
      "https://h/#a`b c",
      "https://h/?a#b#c",
      "https://h/?#",
      "https://h/?q\x01",
      "https://h/#f\x7F",
      "https://h/?\xC3",
      "file://h/x",
      "app://h/x",
      "http:/h/x",
      "http:h/x",
      "https://h:1/\xF0\x9F\x93\xB7?\xE2\x82\xAC#%",
  };
  const char* const relative[] = {
      "x",
      "./x",
      "../x",
      "../../../../x",
      "./../x",
      "x/../y",
      "..",
      ".",
      "./",
      "../",
      "?q",
      "?",
      "#f",
      "#",
      "/x",
      "//h2/x",
      "//h2",
      "///h",
      "\\x",
      "/\\h/x",
      "a:b",
      "1:b",
      "x?q#f",
      "%2e%2e/x",
      "x y",
      "\xC3\xA9",
      "//H2.example:80/x",
      "//u@h2",
      "//[a@b/c]",
      "/x?q#f",
      "?q'#f`",
      ".x/y",
      "..x",
  };
  const char* const bases[] = {"https://u:p@g.example:8443/photos/album?x#f",
                               "http://h.example/a/b/c", "http://h.example/", "sc://h/a/b",
                               "file:///C:/dir/file"};
  const auto check = [](const std::string& input, const ParsedUrl* base) {
    SCOPED_TRACE("input <" + input + "> base <" + (base ? base->href() : "none") + ">");
    const auto one = base ? ParsedUrl::parse(input, *base) : ParsedUrl::parse(input);
    const auto full = base ? ParsedUrl::parse(" " + input, *base) : ParsedUrl::parse(" " + input);
    ASSERT_EQ(one.has_value(), full.has_value()) << (one ? one->href() : full->href());
    if (!one) return;
    EXPECT_EQ(one->href(), full->href());
    EXPECT_EQ(one->scheme(), full->scheme());
    EXPECT_EQ(one->username(), full->username());
    EXPECT_EQ(one->password(), full->password());
    EXPECT_EQ(one->host(), full->host());
    EXPECT_EQ(one->has_host(), full->has_host());
    EXPECT_EQ(one->port(), full->port());
    EXPECT_EQ(one->path(), full->path());
    EXPECT_EQ(one->query(), full->query());
    EXPECT_EQ(one->fragment(), full->fragment());
  };
  for (const char* input : absolute) check(input, nullptr);
  for (const char* base_text : bases) {
    const auto base = ParsedUrl::parse(base_text);
    ASSERT_TRUE(base.has_value()) << base_text;
    for (const char* input : absolute) check(input, &*base);
    for (const char* input : relative) check(input, &*base);
  }
  // Long inputs whose path, query and fragment scans stop at every offset of a 16-byte block and
  // of the last block, which overlaps the one before.
  const auto base = ParsedUrl::parse(bases[0]);
  ASSERT_TRUE(base.has_value());
  for (const char* marker : {" ", "\"", "#", "'", "<", "?", "^", "`", "{", "\\", "\x7F", "\x01",
                             "\xC3\xA9", "%41", "/../", "/./", "/%2e/"}) {
    for (std::size_t pad = 0; pad < 40; ++pad) {
      const std::string run(pad, 'a');
      for (const std::string& input :
           {"https://h.example/" + run + marker + "bcdefghijklmnopqrstu/vwxyz",
            "https://h.example/p?" + run + marker + "q",
            "https://h.example/p#" + run + marker, "https://h.example/" + run + marker}) {
        check(input, nullptr);
      }
      check(run + marker + "x", &*base);
      check("?" + run + marker, &*base);
    }
  }
  // The same for the host's scan.
  for (const char* marker : {"A", "Z", "@", "[", "]", ":", "%41", "-", "_", "/", "?", "#", "\\",
                             "`", "{", "\xC3\xA9", "\x7F", "!", "xn--", "1", ".2"}) {
    for (std::size_t pad = 1; pad < 40; ++pad) {
      const std::string run(pad, 'a');
      check("https://" + run + marker + "bcdefghijklmnopqrst.example/p", nullptr);
      check("https://" + run + marker, nullptr);
      check("https://u:p@" + run + marker + "b.example/p", nullptr);
    }
  }
}

TEST(ParsedUrl, FailuresCarryAText) {
  for (const char* input : {"https://", "http://[::1", "http://h:99999/", "https://a b/", "x"}) {
    const auto url = ParsedUrl::parse(input);
    ASSERT_FALSE(url.has_value()) << input;
    EXPECT_FALSE(url.error().empty()) << input;
  }
}

TEST(ParsedUrl, ParsesOnSeveralThreadsAtOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://BÜCHER.example/ä?ö#ü", "https://xn--bcher-kva.example/%C3%A4?%C3%B6#%C3%BC"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[0:0::1]/", "http://[::1]/"},
      {"../x", "https://g.example/x"},
  };
  const auto base = ParsedUrl::parse("https://g.example/a/b");
  ASSERT_TRUE(base.has_value());
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const auto& [input, expected] = cases[static_cast<std::size_t>(i) % cases.size()];
        const auto url = ParsedUrl::parse(input, *base);
        if (!url || url->href() != expected) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace albumeer::url

/*
 * Tests the pure steps of an update check without a network. These pick the feed URL from the app
 * identifier, add a cache buster, parse the feed text strictly, and turn the parsed feed into an
 * offer. An offer is made only for a newer version with a resolvable https download url and a
 * 64-byte hash.
 */
#include <gtest/gtest.h>

#include "build_settings.h"
#include "updater/evaluate_update_feed.h"
#include "updater/feed_json.h"
#include "updater/feed_url.h"

namespace albumeer::updater {
namespace {

using namespace std::chrono;
using nlohmann::json;

// Beta only when the identifier ends in exactly ".beta": case-sensitive, with the dot required and
// nothing after it, not even a space.
TEST(SelectUpdateFeedUrl, BetaOnlyForAnExactDotBetaEnding) {
  const std::string stable =
      "https://" + std::string(build::UPDATE_DOWNLOAD_HOST) + "/m/albumeer/windows";
  const std::string beta = stable + "?channel=beta";
  const struct {
    const char* identifier;
    std::string expected;
  } cases[] = {
      {"com.lumaret.desktop.beta", beta},    {".beta", beta},
      {"com.lumaret.desktop", stable},       {"com.lumaret.desktop.Beta", stable},
      {"com.lumaret.desktopbeta", stable},   {"beta", stable},
      {"com.lumaret.desktop.beta ", stable}, {"", stable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(select_update_feed_url(c.identifier), c.expected) << c.identifier;
  }
}

// The seconds value is truncated, not rounded: 999 ms past it still gives the same t, and any time
// before zero gives t=0. The separator is & when the address already holds a ?, even one inside
// the fragment, and ? otherwise.
TEST(WithCacheBuster, WholeSecondsAndSeparator) {
  const auto new_year = system_clock::time_point(seconds(1704067200));
  const struct {
    const char* address;
    system_clock::time_point now;
    const char* expected;
  } cases[] = {
      {"https://h/m/albumeer/windows?channel=beta", new_year,
       "https://h/m/albumeer/windows?channel=beta&t=1704067200"},
      {"https://h/m/albumeer/windows", new_year, "https://h/m/albumeer/windows?t=1704067200"},
      {"https://h/x", new_year + milliseconds(999), "https://h/x?t=1704067200"},
      {"https://h/x", system_clock::time_point(milliseconds(500)), "https://h/x?t=0"},
      {"https://h/x", system_clock::time_point(seconds(-86400)), "https://h/x?t=0"},
      {"https://h/x", system_clock::time_point(milliseconds(-1)), "https://h/x?t=0"},
      {"https://h/x#a?b", new_year, "https://h/x#a?b&t=1704067200"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_cache_buster(c.address, c.now), c.expected) << c.address;
  }
}

// Accepts one JSON value with only space, tab, CR or LF around it. It rejects a byte-order mark, a
// second value, a NUL anywhere, trailing commas, single quotes and invalid UTF-8. It also rejects
// any number too large for a double, even under an unused key, while an underflowing one passes.
TEST(ParseFeedJson, StrictText) {
  using namespace std::string_literals;
  // 127 nested arrays is the deepest accepted and 128 is rejected; brackets inside a string do not
  // count.
  const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"{}", true},
      {"{\"a\":1}\n", true},
      {" \t\r\n{} \t\r\n", true},
      {"", false},
      {"\xEF\xBB\xBF{}", false},
      {"{} {}", false},
      {"{}x", false},
      {"{}\f", false},
      {"\v{}", false},
      {"{\"ignored\":1e400}", false},
      {"{\"ignored\":[-1e400]}", false},
      {"{\"tiny\":1e-400}", true},
      {deep_ok, true},
      {too_deep, false},
      {"{\"s\":\"[[[[\"}", true},
      {"{\"a\":1,}", false},
      {"{'a':1}", false},
      {"{\"a\":\"\xff\"}", false},
      {"{}\0"s, false},
      {"{}\0garbage"s, false},
      {"{}\0{\"version\":\"9.9.9\"}"s, false},
      {"{\"a\":\"\0\"}"s, false},
      {"\0{}"s, false},
  };
  for (const auto& c : cases) {
    // Only the first 40 characters go into the failure message, since too_deep runs to 256.
    EXPECT_EQ(parse_feed_json(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
  }
  // With a duplicate key, the last value wins.
  EXPECT_EQ(parse_feed_json(R"({"version":"1.0.0","version":"2.0.0"})")->at("version"), "2.0.0");
}

class EvaluateUpdateFeed : public ::testing::Test {
 protected:
  // A server url with a deeper path, a query and a fragment, so that resolution shows which parts
  // a relative url keeps.
  const url::ParsedUrl server =
      url::ParsedUrl::parse("https://gallery.example/app/home?x=1#f").value();
  const semver::SemanticVersion running = semver::SemanticVersion::parse("0.3.4-beta.5").value();
  // 64 characters with an upper-case tail, valid for every case that does not replace it.
  const std::string sha = std::string(60, 'a') + "BCDE";

  std::optional<UpdateInfo> evaluate(json feed) const {
    return evaluate_update_feed(feed, server, running);
  }
  json offer(const std::string& version) const {
    return {{"version", version}, {"url", "/setup.exe"}, {"sha256", sha}};
  }
};

// Newer means strictly above the running 0.3.4-beta.5. Numeric prerelease parts compare as numbers
// (10 beats 5), other parts compare as text (rc beats beta, and Beta sorts below beta), and fewer
// parts rank lower. A build suffix such as +0 still counts as newer here. Prefixes, spaces,
// two-part versions, leading zeros and an empty prerelease are refused. A major of 2^64-1 still
// parses, and one more does not.
TEST_F(EvaluateUpdateFeed, VersionAgainstTheRunningOne) {
  const struct {
    const char* version;
    bool newer;
  } cases[] = {
      {"0.3.4-beta.5", false},
      {"0.3.4-beta.5+1", true},
      {"0.3.4-beta.5+0", true},
      {"0.3.4", true},
      {"0.3.4-beta.10", true},
      {"0.3.4-rc.1", true},
      {"0.3.4-beta.4", false},
      {"0.3.4-beta", false},
      {"0.3.4-Beta.6", false},
      {"0.3.10", true},
      {"0.3.3", false},
      {"1.0.0-alpha", true},
      {"v0.3.5", false},
      {"=0.3.5", false},
      {" 0.3.5", false},
      {"0.3.5 ", false},
      {"0.3", false},
      {"0.3.05", false},
      {"0.3.5-beta.05", false},
      {"0.3.5-", false},
      {"18446744073709551615.0.0", true},
      {"18446744073709551616.0.0", false},
  };
  for (const auto& c : cases) {
    const auto info = evaluate(offer(c.version));
    EXPECT_EQ(info.has_value(), c.newer) << c.version;
    if (info) {
      // The version string comes back exactly as the feed gave it.
      EXPECT_EQ(info->version, c.version);
    }
  }
  // A feed that is not an object, or a version that is not a string, gives no offer.
  EXPECT_FALSE(evaluate(json::array({offer("1.0.0")})).has_value());
  EXPECT_FALSE(evaluate(json{{"version", 1}, {"url", "/a"}, {"sha256", sha}}).has_value());
  EXPECT_FALSE(evaluate(json(nullptr)).has_value());
}

// The url resolves like a link on the server page. "/x" keeps only scheme and host, "x" replaces
// the last path segment of /app/home, and "?v=2" keeps the path and replaces the query. Blank text
// gives the page without its fragment, and an upper-case scheme and host are lower-cased while the
// path keeps its case. Anything that is not an https url, cannot be resolved, is empty, or is not
// a string gives no offer.
TEST_F(EvaluateUpdateFeed, UrlResolvesAgainstTheServerAddress) {
  const struct {
    json url;
    std::optional<std::string> resolved;
  } cases[] = {
      {"/dl/setup.exe", "https://gallery.example/dl/setup.exe"},
      {"setup.exe", "https://gallery.example/app/setup.exe"},
      {"?v=2", "https://gallery.example/app/home?v=2"},
      {"   ", "https://gallery.example/app/home?x=1"},
      {"//cdn.example/s.exe", "https://cdn.example/s.exe"},
      {"HTTPS://Other.Example/S.exe", "https://other.example/S.exe"},
      {"http://cdn.example/s.exe", std::nullopt},
      {"https://[::1", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
      {42, std::nullopt},
  };
  for (const auto& c : cases) {
    json feed = offer("1.0.0");
    feed["url"] = c.url;
    const auto info = evaluate(feed);
    ASSERT_EQ(info.has_value(), c.resolved.has_value()) << c.url.dump();
    if (info) {
      EXPECT_EQ(info->url, *c.resolved) << c.url.dump();
    }
  }
  json no_url = offer("1.0.0");
  no_url.erase("url");
  EXPECT_FALSE(evaluate(no_url).has_value());
}

// Only the length is checked, as exactly 64 bytes: letters outside hex such as z, X and Y pass.
// ASCII letters are lower-cased, other bytes pass through unchanged, and 60 plus four such bytes
// makes 64.
TEST_F(EvaluateUpdateFeed, Sha256LengthAndCase) {
  const struct {
    json sha256;
    std::optional<std::string> answered;
  } cases[] = {
      {std::string(64, 'A'), std::string(64, 'a')},
      {std::string(58, '0') + "ABCDEF", std::string(58, '0') + "abcdef"},
      {std::string(62, 'z') + "XY", std::string(62, 'z') + "xy"},
      {std::string(60, '0') + "\xC3\x84\xC3\x84", std::string(60, '0') + "\xC3\x84\xC3\x84"},
      {std::string(63, 'a'), std::nullopt},
      {std::string(65, 'a'), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    json feed = offer("1.0.0");
    feed["sha256"] = c.sha256;
    const auto info = evaluate(feed);
    ASSERT_EQ(info.has_value(), c.answered.has_value()) << c.sha256.dump();
    if (info) {
      EXPECT_EQ(info->sha256, *c.answered);
    }
  }
}

// A notes value that is missing or not a string becomes empty text and does not cost the offer; a
// string comes back unchanged, escapes included.
TEST_F(EvaluateUpdateFeed, NotesOnlyWhenAString) {
  const struct {
    std::optional<json> notes;
    std::string expected;
  } cases[] = {
      {std::nullopt, ""},
      {json(nullptr), ""},
      {json(3), ""},
      {json(true), ""},
      {json::array({"a"}), ""},
      {json::object({{"a", "b"}}), ""},
      {json("Fixes\n\"all\""), "Fixes\n\"all\""},
  };
  for (const auto& c : cases) {
    json feed = offer("1.0.0");
    if (c.notes) feed["notes"] = *c.notes;
    const auto info = evaluate(feed);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->notes, c.expected);
  }
}

}  // namespace
}  // namespace albumeer::updater

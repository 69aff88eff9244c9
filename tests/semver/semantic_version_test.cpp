/*
 * Checks SemanticVersion: what parse accepts and refuses, the fields it fills, the ordering
 * through <=> and the comparison operators, and to_string. Cases cover field values, comparison
 * with a running version, strictly ascending chains, rejected texts and exact round trips.
 */
#include "semver/semantic_version.h"

#include <gtest/gtest.h>

#include <vector>

namespace albumeer::semver {
namespace {

// A failed parse is recorded as a test failure, but a default-constructed version is returned, so
// the calling test keeps going.
SemanticVersion v(std::string_view text) {
  auto parsed = SemanticVersion::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, ParsesFields) {
  const auto running = v("0.3.4-beta.5");
  EXPECT_EQ(running.major, 0u);
  EXPECT_EQ(running.minor, 3u);
  EXPECT_EQ(running.patch, 4u);
  EXPECT_EQ(running.pre_release, "beta.5");
  EXPECT_EQ(running.build, "");
  const auto max = v("18446744073709551615.0.0");
  EXPECT_EQ(max.major, UINT64_MAX);
  const auto full = v("1.4.0-rc.1+build.7");
  EXPECT_EQ(full.pre_release, "rc.1");
  EXPECT_EQ(full.build, "build.7");
}

TEST(SemanticVersion, AgainstTheRunningVersion) {
  const auto running = v("0.3.4-beta.5");
  struct Case {
    const char* feed;
    bool newer;
  };
  // Build metadata counts in this ordering: any build suffix, even +0, makes a version newer than
  // the same version without one. Pre-release identifiers compare byte-wise, so "Beta.6" sorts
  // below "beta.5".
  const Case cases[] = {
      {"0.3.4-beta.5", false}, {"0.3.4-beta.5+1", true}, {"0.3.4-beta.5+0", true},
      {"0.3.4", true},         {"0.3.4-beta.10", true},  {"0.3.4-rc.1", true},
      {"0.3.4-beta.4", false}, {"0.3.4-beta", false},    {"0.3.4-Beta.6", false},
      {"0.3.10", true},        {"0.3.3", false},         {"1.0.0-alpha", true},
      {"18446744073709551615.0.0", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v(c.feed) > running, c.newer) << c.feed;
  }
  EXPECT_EQ(v("0.3.4-beta.5") <=> running, std::strong_ordering::equal);
}

// Each list is in strictly ascending order.
TEST(SemanticVersion, TotalOrder) {
  // Numeric build identifiers order by value; at an equal value, more leading zeros sort later (+1
  // < +01 < +001 < +2), and letters come after digits. Numeric pre-release identifiers compare by
  // value even past 64 bits and sort before alphanumeric ones. A longer identifier list sorts
  // after its prefix.
  const std::vector<std::vector<const char*>> chains = {
      {"1.0.0", "1.0.0+0", "1.0.0+00", "1.0.0+1", "1.0.0+01", "1.0.0+001", "1.0.0+2", "1.0.0+9",
       "1.0.0+10", "1.0.0+a"},
      {"1.0.0+1", "1.0.0+1.0"},
      {"1.0.0+exp.2", "1.0.0+exp.10"},
      {"1.0.0-Beta", "1.0.0-beta", "1.0.0-beta.5", "1.0.0-beta.5.0", "1.0.0-rc"},
      {"1.0.0-a", "1.0.0-a-1"},
      {"1.0.0-1", "1.0.0-a"},
      {"1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000"},
      {"0.3.9", "0.3.10", "0.4.0", "1.0.0-alpha", "1.0.0"},
  };
  for (const auto& chain : chains) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      EXPECT_LT(v(chain[i]), v(chain[i + 1])) << chain[i] << " < " << chain[i + 1];
      EXPECT_GT(v(chain[i + 1]), v(chain[i])) << chain[i + 1] << " > " << chain[i];
      EXPECT_NE(v(chain[i]), v(chain[i + 1]));
    }
  }
}

TEST(SemanticVersion, RejectsTexts) {
  // Leading zeros are refused in the three numbers and in numeric pre-release identifiers. They
  // are allowed in build identifiers and in alphanumeric ones such as 05a. Values above UINT64_MAX
  // and non-ASCII bytes are refused.
  const char* rejected[] = {
      "",        "v0.3.5",       "V0.3.5",        "=0.3.5",       " 0.3.5",       "0.3.5 ",
      "0.3 .5",  "0.3",          "0.3.5.1",       "1..3",         "1.2.",         "0.3.05",
      "01.3.5",  "0.03.5",       "0.3.5-",        "0.3.5-.beta",  "0.3.5-beta..1", "0.3.5-beta.",
      "0.3.5-beta.05", "1.2.3-00", "0.3.5+",     "1.2.3-a+",     "1.2.3+a..b",   "1.2.3+a+b",
      "1.2.3_a", "1.2.3-bet\xc3\xa4", "\xef\xbc\x91.2.3", "18446744073709551616.0.0",
      "0.18446744073709551616.0", "1.2.3-a b",
  };
  for (const char* text : rejected) {
    EXPECT_FALSE(SemanticVersion::parse(text)) << '"' << text << '"';
  }
}

TEST(SemanticVersion, PrintsBackByteForByte) {
  const char* accepted[] = {
      "0.3.4-beta.5", "0.0.0", "1.4.0-rc.1+build.7", "0.3.5-beta.0", "0.3.5-05a", "0.3.5+05",
      "1.0.0+001.a-b", "18446744073709551615.18446744073709551615.18446744073709551615",
      "1.2.3-0.a.-.--", "1.2.3-999999999999999999999999999",
  };
  for (const char* text : accepted) {
    // to_string reproduces the accepted text exactly, leading zeros and over-long pre-release
    // numbers included.
    EXPECT_EQ(v(text).to_string(), text);
  }
}

}  // namespace
}  // namespace albumeer::semver

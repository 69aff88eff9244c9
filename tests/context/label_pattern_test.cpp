#include "context/label_pattern.h"

#include <gtest/gtest.h>

namespace albumeer::context {
namespace {

TEST(LabelPattern, MatchesWholeLabelCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},    {"main", "Main", false},
      {"main", "main2", false},  {"main", "gallery", false},
      {"main", "", false},       {"main", "xmain", false},
      {"*", "", true},           {"*", "anything", true},
      {"win-*", "win-7", true},  {"win-*", "win", false},
      {"a*b*c", "aXbYc", true},  {"a*b*c", "aXbY", false},
      {"?ain", "main", true},    {"?ain", "ain", false},
      {"[mg]ain", "gain", true}, {"[!m]ain", "main", false},
      {"[a-c]x", "bx", true},    {"[a-c]x", "dx", false},
      {"\\*", "*", true},        {"\\*", "a", false},
      {"[]]", "]", true},
  };
  for (const Case& c : cases) {
    auto pattern = LabelPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
  }
}

TEST(LabelPattern, MalformedPatternsDoNotCompile) {
  for (const char* bad : {"[main", "main\\", "[z-a]", "[!"}) {
    EXPECT_FALSE(LabelPattern::compile(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace albumeer::context

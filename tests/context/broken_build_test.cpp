#include <gtest/gtest.h>

#include "context/build_app_context.h"

namespace albumeer::context {
namespace {

// The text the start-up thread must report: the first built-in constant that fails to parse.
std::string first_parse_error() {
  if (auto url = url::ParsedUrl::parse(DEV_SERVER_URL); !url) return url.error();
  if (auto version = semver::SemanticVersion::parse(APP_VERSION); !version) {
    return version.error();
  }
  return "";
}

// Built once per test-only context build with one unusable constant (tests/context/CMakeLists.txt
// names the build and the suite).
TEST(BROKEN_BUILD_SUITE, BuildAppContextThrowsTheParseError) {
  const std::string expected = first_parse_error();
  ASSERT_NE(expected, "");
  try {
    build_app_context(AssetTable{});
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), expected);
  }
}

}  // namespace
}  // namespace albumeer::context

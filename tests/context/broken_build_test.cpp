#include <gtest/gtest.h>

#include "context/build_app_context.h"

namespace albumeer::context {
namespace {

// Built once per test-only context build with one unusable setting (tests/context/CMakeLists.txt
// names the build and the suite).
TEST(BROKEN_BUILD_SUITE, BuildAppContextThrowsTheParseError) {
  try {
    build_app_context(AssetTable{});
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STRNE(e.what(), "");
  }
}

}  // namespace
}  // namespace albumeer::context

#include <gtest/gtest.h>

#include "context/build_app_context.h"

namespace albumeer::context {
namespace {

// Linked with the test-only build whose APP_VERSION is "0.3".
TEST(BrokenVersionBuild, BuildAppContextThrowsTheParseError) {
  try {
    build_app_context(AssetTable{});
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STRNE(e.what(), "");
  }
}

}  // namespace
}  // namespace albumeer::context

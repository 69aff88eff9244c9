/*
 * Checks that AppPaths resolves the local data and cache folders from XDG_DATA_HOME or HOME joined
 * with the identifier, and that the lookup creates nothing on disk.
 */
#include "context/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "context/app_identity.h"

namespace albumeer::context {
namespace {

// Each case runs in a process of its own (one ctest entry per test), so the environment can
// be changed freely.
void set_env(const char* name, const char* value) {
  // A null value removes the variable, so a case can model it as unset rather than empty.
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

// An absolute XDG_DATA_HOME wins, with a trailing slash dropped. If it is unset, empty or
// relative, the folder falls back to HOME plus .local/share. If HOME is also unset or relative,
// both calls fail with 'unknown path'. In every case here the cache folder equals the data folder.
TEST(AppPaths, LocalDataFolderJoinsTheIdentifier) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: "unknown path"
  };
  const Case cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/com.lumaret.desktop.beta"},
      {"/data/xdg/", "/home/u", "/data/xdg/com.lumaret.desktop.beta"},
      {nullptr, "/home/u", "/home/u/.local/share/com.lumaret.desktop.beta"},
      {"", "/home/u", "/home/u/.local/share/com.lumaret.desktop.beta"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/com.lumaret.desktop.beta"},
      {nullptr, nullptr, nullptr},
      {"relative", "also/relative", nullptr},
  };
  for (const Case& c : cases) {
    set_env("XDG_DATA_HOME", c.xdg);
    set_env("HOME", c.home);
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    const auto data = AppPaths::local_data_directory(APP_IDENTIFIER);
    const auto cache = AppPaths::cache_directory(APP_IDENTIFIER);
    if (c.expected) {
      ASSERT_TRUE(data.has_value());
      EXPECT_EQ(*data, c.expected);
      EXPECT_EQ(cache, data);
    } else {
      EXPECT_EQ(data, std::unexpected(std::string("unknown path")));
      EXPECT_EQ(cache, std::unexpected(std::string("unknown path")));
    }
  }
}

// Points XDG_DATA_HOME at a folder named after the process id that does not exist, and expects the
// path back while the folder stays absent.
TEST(AppPaths, AskingCreatesNothing) {
  const auto root =
      std::filesystem::temp_directory_path() / ("albumeer-paths-" + std::to_string(::getpid()));
  set_env("XDG_DATA_HOME", root.c_str());
  const auto data = AppPaths::local_data_directory(APP_IDENTIFIER);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(*data, (root / "com.lumaret.desktop.beta").string());
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace albumeer::context

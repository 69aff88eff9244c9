#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/test_files.h"

namespace albumeer::updater {

namespace fs = std::filesystem;

// A private data folder and PATH for one test: XDG_DATA_HOME points into a temporary folder
// and PATH holds only its bin/ folder, where a test may put a `cmd` that must never run. The
// hand-over takes `cmd` only from beside the program: the build puts the real one beside the
// test program.
class HandOverEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::make_temp_folder("albumeer-handover");
    fs::create_directories(root / "bin");
    saved_data_home = env("XDG_DATA_HOME");
    saved_path = env("PATH");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("PATH", (std::string(":") + (root / "bin").string() + ":").c_str(), 1);
    setenv("CMD_LOG", (root / "cmd.log").c_str(), 1);
    setenv("INSTALLER_LOG", (root / "installer.log").c_str(), 1);
  }

  void TearDown() override {
    restore("XDG_DATA_HOME", saved_data_home);
    restore("PATH", saved_path);
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
  }

  fs::path cache_folder() const { return root / "data" / "com.lumaret.desktop.beta"; }
  fs::path installer_file() const { return cache_folder() / "lumaret-update-setup.exe"; }
  fs::path script_file() const { return cache_folder() / "lumaret-update.cmd"; }

  // A `cmd` on PATH that records that it ran.
  void install_path_cmd() const {
    const fs::path cmd = root / "bin" / "cmd";
    std::ofstream(cmd) << "#!/bin/sh\necho ran > \"$CMD_LOG\"\n";
    fs::permissions(cmd, fs::perms::owner_all);
  }

  // An "installer" that records its arguments.
  static std::string recording_installer() {
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$INSTALLER_LOG\"\n";
  }

  static std::optional<std::string> wait_for_file(const fs::path& path) {
    return test::wait_for_file(path);
  }
  static std::optional<std::string> read(const fs::path& path) { return test::read_file(path); }

  fs::path root;

 private:
  static std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> saved_data_home;
  std::optional<std::string> saved_path;
};

}  // namespace albumeer::updater

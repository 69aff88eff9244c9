/*
 * Tests the hand-over of a downloaded installer. It covers the text of the batch script, which
 * pauses two seconds and then starts the installer with /S, and the text of I/O errors. It also
 * covers hand_over_installer, which writes both files to the cache folder, starts the script and
 * asks the app to exit with code 0. The HandOverEnv fixture supplies the folder layout and a
 * recording installer whose log shows the flags it was run with. Failure cases check that an error
 * leaves no file and requests no exit, and further tests cover ensure_directory and the lookup
 * rule of start_process.
 */
#include "updater/hand_over.h"

#include <cerrno>

#include "hand_over_env.h"
#include "sys/file_write.h"
#include "sys/io_error.h"
#include "sys/process.h"
#include "updater_harness.h"

namespace albumeer::updater {
namespace {

// Copies each char of the text into a byte vector, the form hand_over_installer takes.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(BuildUpdateScript, ThreeCrlfLinesAroundTheUnchangedPath) {
  for (const std::string path :
       {"/a/b.exe", "/home/user name/%TEMP%&x^.exe", "/home/\xC3\xBC\xE6\x96\x87/setup.exe", ""}) {
    const auto script = build_update_script(path);
    EXPECT_EQ(script,
              "@echo off\r\ntimeout /t 2 /nobreak >nul\r\nstart \"\" \"" + path + "\" /S\r\n");
    // The fixed text is 11 bytes for the first line, 28 for the timeout line and 10 + 6 around the
    // path, so 55 in all.
    EXPECT_EQ(script.size(), 55 + path.size());
  }
}

TEST(IoErrorText, SystemMessageWithCodeOrFixedMessage) {
  // An errno code gives the system text followed by its number, here 2 for ENOENT and 13 for
  // EACCES, while a fixed error has its text alone.
  EXPECT_EQ(sys::io_error_text(sys::IoError::from_errno(ENOENT)),
            "No such file or directory (os error 2)");
  EXPECT_EQ(sys::io_error_text(sys::IoError::from_errno(EACCES)),
            "Permission denied (os error 13)");
  EXPECT_EQ(sys::io_error_text(sys::IoError::fixed("program not found")), "program not found");
}

using HandOver = HandOverEnv;

TEST_F(HandOver, WritesBothFilesStartsTheScriptThroughTheRealCmdAndAsksForExit) {
  install_path_cmd();
  // Files of an earlier, longer attempt are replaced.
  fs::create_directories(cache_folder());
  // The 5000-byte files are longer than both new files, so the read checks below show that the old
  // contents were cut off, not just overwritten from the start.
  std::ofstream(installer_file()) << std::string(5000, 'x');
  std::ofstream(script_file()) << std::string(5000, 'y');

  const auto app = make_test_app();
  const auto installer = recording_installer();
  ASSERT_TRUE(hand_over_installer(app, bytes(installer)).has_value());
  // A single exit request with code 0 marks a finished hand-over.
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
  EXPECT_EQ(read(installer_file()), installer);
  EXPECT_EQ(read(script_file()), build_update_script(installer_file().string()));
  // Owner-only; only the installer can be run.
  EXPECT_EQ(fs::status(installer_file()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(script_file()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // The log holds the /S flag from the script's start line, so the script really ran the
  // installer; it is awaited because the script first pauses for two seconds.
  EXPECT_EQ(wait_for_file(root / "installer.log"), "/S\n");
  EXPECT_FALSE(fs::exists(root / "cmd.log"));
}

TEST_F(HandOver, FailuresLeaveNeitherFileAndAskForNoExit) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string expected;
  };
  const std::string installer = recording_installer();
  const Case cases[] = {
      {"file where the cache folder should be",
       [&] {
         // Creating the parent first lets the plain file take the cache folder's place, so making
         // the folder fails with EEXIST (17).
         fs::create_directories(cache_folder().parent_path());
         std::ofstream(cache_folder()) << "x";
       },
       "File exists (os error 17)"},
      {"file where a parent folder should be", [&] { std::ofstream(root / "data") << "x"; },
       "Not a directory (os error 20)"},
      {"installer path is a folder", [&] { fs::create_directories(installer_file() / "x"); },
       "Is a directory (os error 21)"},
      {"script path is a folder", [&] { fs::create_directories(script_file() / "x"); },
       "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    // Each case starts with no data folder, so leftovers from one case cannot cause the next
    // case's error.
    fs::remove_all(root / "data");
    c.prepare();
    const auto app = make_test_app();
    const auto result = hand_over_installer(app, bytes(installer));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
    EXPECT_TRUE(app->exit_codes().empty()) << c.name;
    // A folder may still stand at a file's path, so the check is only that no regular file was
    // written.
    EXPECT_FALSE(fs::is_regular_file(installer_file())) << c.name;
    EXPECT_FALSE(fs::is_regular_file(script_file())) << c.name;
  }
}

TEST_F(HandOver, NoDataFolderIsUnknownPath) {
  // With neither XDG_DATA_HOME nor HOME set, no data folder can be derived.
  unsetenv("XDG_DATA_HOME");
  const auto saved_home = std::string(std::getenv("HOME") ? std::getenv("HOME") : "");
  unsetenv("HOME");
  const auto app = make_test_app();
  const auto result = hand_over_installer(app, bytes("x"));
  // HOME is put back before any assertion, since a failing ASSERT would return and leave it unset
  // for later tests.
  if (!saved_home.empty()) setenv("HOME", saved_home.c_str(), 1);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "unknown path");
  EXPECT_TRUE(app->exit_codes().empty());
}

TEST_F(HandOver, EnsureDirectoryCreatesEveryMissingParent) {
  const auto deep = root / "a" / "b" / "c";
  ASSERT_TRUE(sys::ensure_directory(deep.string()).has_value());
  EXPECT_TRUE(fs::is_directory(deep));
  // A second call on a folder that already exists still succeeds.
  EXPECT_TRUE(sys::ensure_directory(deep.string()).has_value());
}

TEST_F(HandOver, StartProcessTakesAProgramOnlyFromItsOwnFolder) {
  // The test program's folder holds `cmd`, but no `sh`: PATH and the current folder, which
  // hold one, are never searched.
  setenv("PATH", "/usr/bin:/bin", 1);
  const auto cwd = fs::current_path();
  fs::current_path("/bin");
  auto started = sys::start_process("sh", {"-c", "true"}, sys::CREATE_NO_WINDOW);
  // The current folder is restored before asserting, so a failure does not leave later tests
  // running in /bin.
  fs::current_path(cwd);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(sys::io_error_text(started.error()), "program not found");
}

}  // namespace
}  // namespace albumeer::updater

/*
 * Runs the built cmd program, found at CMD_PROGRAM, as a child process on .cmd scripts written
 * into a temporary folder. A fake installer logs how it was started, so the tests can check three
 * things: that start launches it detached with everything passed on, that refused or unreadable
 * scripts launch nothing, and that a missing program fails. SetUp creates the paths that run,
 * script and start_line use, and TearDown removes them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

class CmdRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = albumeer::test::make_temp_folder("albumeer-cmd");
    // Records how it was started: arguments, current folder, one variable, session and pid.
    installer = root / "setup dir" / "setup.exe";
    fs::create_directories(installer.parent_path());
    // The log goes to a .tmp file that is then renamed, so it appears only when complete. Field 6
    // of /proc/<pid>/stat is the session id.
    std::ofstream(installer) << "#!/bin/sh\n"
                                "{ printf '%s\\n' \"$@\"; pwd; echo \"$CMD_TEST_MARK\";\n"
                                "  cut -d' ' -f6 /proc/$$/stat; echo $$; } > \"$0.tmp\"\n"
                                "mv \"$0.tmp\" \"$0.log\"\n";
    // The folder name holds a space, so the start line must quote the path; owner_all sets the
    // execute bit.
    fs::permissions(installer, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root); }

  struct Outcome {
    int code;
    std::string err;
  };

  // Runs the built cmd with `args` in `folder`, with CMD_TEST_MARK set.
  Outcome run(std::vector<std::string> args, const fs::path& folder) const {
    const auto err_path = root / "stderr";
    // The child sends stderr to a file, enters the folder and becomes cmd. Exit 126 marks a failed
    // chdir and 127 a failed execv, so neither is taken for a cmd result.
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("CMD_TEST_MARK", "passed on", 1);
      std::vector<char*> argv{const_cast<char*>("cmd")};
      // args is a by-value copy, so data() yields the writable pointers execv needs.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(CMD_PROGRAM, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            albumeer::test::read_file(err_path).value_or("")};
  }

  fs::path script(const std::string& text) const {
    const auto path = root / "lumaret-update.cmd";
    // Binary mode keeps the CRLF line ends exactly as written.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string start_line() const { return "start \"\" \"" + installer.string() + "\" /S"; }

  fs::path root;
  fs::path installer;
};

TEST_F(CmdRun, StartsTheInstallerDetachedWithArgumentsEnvironmentAndFolder) {
  const auto path =
      script("@echo off\r\ntimeout /t 0 /nobreak >nul\r\n" + start_line() + " \"a b\"\r\n");
  const auto folder = root / "setup dir";
  const auto outcome = run({"/C", path.string()}, folder);
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // The installer runs detached, so cmd may return before the log exists; the test polls for it.
  const auto log = albumeer::test::wait_for_file(installer.string() + ".log");
  ASSERT_TRUE(log.has_value()) << "the installer never ran";
  std::istringstream lines(*log);
  std::string s, a, cwd, mark, sid, pid;
  std::getline(lines, s);
  std::getline(lines, a);
  std::getline(lines, cwd);
  std::getline(lines, mark);
  std::getline(lines, sid);
  std::getline(lines, pid);
  EXPECT_EQ(s, "/S");
  EXPECT_EQ(a, "a b");
  EXPECT_EQ(cwd, folder.string());
  EXPECT_EQ(mark, "passed on");
  // A session id equal to the pid means the installer leads a session of its own.
  EXPECT_EQ(sid, pid) << "not in a session of its own";
}

TEST_F(CmdRun, RefusedOrUnreadableScriptsRunNothing) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // The refused line comes after the start line: nothing may have run before the refusal.
  const auto refused = script(start_line() + "\r\ncopy x y\r\n").string();
  // A wrong switch or a missing or extra argument gives usage and code 2. Unreadable scripts and
  // refused lines give code 1 with the reason; /c is accepted like /C.
  const Case cases[] = {
      {{"/C", refused}, 1, "cmd: " + refused + ": line 2: unknown command\n"},
      {{"/c", (root / "missing.cmd").string()},
       1,
       "cmd: cannot read " + (root / "missing.cmd").string() + ": No such file or directory\n"},
      {{}, 2, "usage: cmd /C SCRIPT\n"},
      {{"/C", root.string()}, 1, "cmd: cannot read " + root.string() + ": Is a directory\n"},
      {{"/C"}, 2, "usage: cmd /C SCRIPT\n"},
      {{"/K", refused}, 2, "usage: cmd /C SCRIPT\n"},
      {{"/C", refused, "x"}, 2, "usage: cmd /C SCRIPT\n"},
  };
  for (const auto& c : cases) {
    const auto outcome = run(c.args, root);
    EXPECT_EQ(outcome.code, c.code) << c.err;
    EXPECT_EQ(outcome.err, c.err);
  }
  // Gives a wrongly started installer time to write its log before its absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(installer.string() + ".log"));
}

TEST_F(CmdRun, AProgramThatCannotStartFails) {
  const auto missing = (root / "gone.exe").string();
  const auto path = script("start \"\" \"" + missing + "\" /S\r\n");
  const auto outcome = run({"/C", path.string()}, root);
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.err, "cmd: cannot start " + missing + ": No such file or directory\n");
}

}  // namespace

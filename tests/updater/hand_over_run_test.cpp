// The hand-over as a program runs it: a driver program with the real `cmd` beside it (or
// none), a second process, a kill, a full file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"
#include "updater/hand_over.h"

namespace albumeer::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const IDENTIFIER = "com.lumaret.desktop.beta";

class HandOverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::make_temp_folder("albumeer-handover-run");
    fs::create_directories(root / "app");
    fs::create_directories(root / "logs");
    fs::copy_file(DRIVER_PROGRAM, driver());
    fs::copy_file(CMD_PROGRAM, root / "app" / "cmd");
  }
  void TearDown() override {
    for (const pid_t pid : to_kill) ::kill(pid, SIGKILL);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path driver() const { return root / "app" / "hand_over_driver"; }
  static fs::path cache_folder(const fs::path& data) { return data / IDENTIFIER; }
  static fs::path installer_file(const fs::path& data) {
    return cache_folder(data) / INSTALLER_FILE_NAME;
  }
  static fs::path script_file(const fs::path& data) {
    return cache_folder(data) / UPDATE_SCRIPT_FILE_NAME;
  }

  // An installer that writes its arguments and its pid to logs/NAME, then lingers when asked.
  fs::path installer_source(const std::string& name, bool linger = false) const {
    const auto path = root / ("installer-" + name);
    const auto log = root / "logs" / name;
    std::ofstream(path) << "#!/bin/sh\n{ printf '%s\\n' \"$@\"; echo $$; } > '" << log.string()
                        << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\n"
                        << (linger ? "exec sleep 30\n" : "");
    return path;
  }
  std::optional<std::string> installer_log(const std::string& name) const {
    return test::wait_for_file(root / "logs" / name);
  }

  struct Driver {
    pid_t pid = -1;
    fs::path output;
  };

  // The driver, started with XDG_DATA_HOME=data; `wrapper` runs it through a shell command
  // ("$@" is the driver and its arguments).
  Driver start(const fs::path& data, std::vector<std::string> args,
               const std::string& wrapper = {}) {
    static std::atomic<int> count{0};
    Driver d{-1, root / ("out-" + std::to_string(count++))};
    std::vector<std::string> argv;
    if (!wrapper.empty()) argv = {"/bin/sh", "-c", wrapper, "sh"};
    argv.push_back(driver().string());
    argv.insert(argv.end(), args.begin(), args.end());
    d.pid = fork();
    if (d.pid == 0) {
      const int fd = ::open(d.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::setenv("XDG_DATA_HOME", data.c_str(), 1);
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    return d;
  }
  // The driver's output once it has ended, and its wait status.
  static std::pair<std::string, int> finish(const Driver& d) {
    int status = 0;
    while (::waitpid(d.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {test::read_file(d.output).value_or(""), status};
  }
  std::string run(const fs::path& data, std::vector<std::string> args,
                  const std::string& wrapper = {}) {
    return finish(start(data, std::move(args), wrapper)).first;
  }

  // The names in the folder, sorted; none when it is missing.
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static fs::perms mode_of(const fs::path& path) {
    return fs::symlink_status(path).permissions() & fs::perms::mask;
  }

  fs::path root;
  std::vector<pid_t> to_kill;
};

TEST_F(HandOverRun, TheRealCmdStartsTheInstallerForEveryPathTheScriptCanCarry) {
  const std::string refused = "error: " + std::string(ERR_UNSCRIPTABLE_PATH) + "\n";
  const struct {
    const char* name;
    bool carried;
  } cases[] = {
      {"a b", true},      {"\xC3\xBC\xE6\x96\x87", true},
      {"^&!();,=", true}, {"a\tb", true},
      {"a\\", true},      {"<>|", true},
      {"50%", false},     {"100%done%", false},
      {"a\"b", false},    {"a\rb", false},
      {"a\nb", false},
  };
  std::vector<Driver> drivers;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    drivers.push_back(start(root / cases[i].name, {installer_source(std::to_string(i)).string()}));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const fs::path data = root / c.name;
    const auto [output, status] = finish(drivers[i]);
    if (!c.carried) {
      EXPECT_EQ(output, refused) << c.name;
      EXPECT_FALSE(fs::exists(data)) << c.name;
      continue;
    }
    ASSERT_EQ(output, "exit 0\n") << c.name;
    EXPECT_EQ(test::read_file(script_file(data)),
              build_update_script(installer_file(data).string()))
        << c.name;
    EXPECT_EQ(mode_of(installer_file(data)), fs::perms::owner_all) << c.name;
    EXPECT_EQ(mode_of(script_file(data)), fs::perms::owner_read | fs::perms::owner_write) << c.name;
    const auto log = installer_log(std::to_string(i));
    ASSERT_TRUE(log.has_value()) << c.name;
    EXPECT_TRUE(log->starts_with("/S\n")) << c.name << ": " << *log;
  }
  // A refused path started nothing.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].carried) {
      EXPECT_FALSE(fs::exists(root / "logs" / std::to_string(i))) << cases[i].name;
    }
  }
}

TEST_F(HandOverRun, AFullFileSystemLeavesNeitherFileAndFreesItsSpace) {
  // The data folder is a 1 MiB tmpfs in a private mount namespace. A 2 MiB installer does
  // not fit; one of exactly 1 MiB does, and then the script does not.
  const fs::path data = root / "data";
  fs::create_directories(data);
  const auto listing = root / "listing";
  const auto script = root / "full-disk.sh";
  std::ofstream(script) << "mount -t tmpfs -o size=1m tmpfs '" << data.string() << "' || exit 77\n"
                        << "mkdir '" << cache_folder(data).string()
                        << "'\n"
                        // Files of an earlier hand-over.
                        << "echo old > '" << installer_file(data).string() << "'\n"
                        << "echo old > '" << script_file(data).string() << "'\n"
                        << "\"$@\"\n"
                        << "ls -A '" << cache_folder(data).string() << "' > '" << listing.string()
                        << "'\n[ $(stat -f -c %b '" << data.string() << "') = $(stat -f -c %f '"
                        << data.string() << "') ] && echo freed >> '" << listing.string() << "'\n";
  for (const char* bytes : {"2097152", "1048576"}) {
    const auto [output, status] =
        finish(start(data, {"--bytes", bytes},
                     "exec unshare -m sh '" + script.string() + "' \"$@\" 2>/dev/null"));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      GTEST_SKIP() << "no tmpfs in a private mount namespace here (needs root): the full-disk "
                      "case is not run";
    }
    EXPECT_EQ(output, "error: No space left on device (os error 28)\n") << bytes;
    // Nothing in the cache folder, and the file system as empty as it was.
    EXPECT_EQ(test::read_file(listing), "freed\n") << bytes;
  }
}

TEST_F(HandOverRun, AHandOverKilledMidWriteLeavesNoInstallerAndTheNextOneCleansUp) {
  const fs::path data = root / "data";
  fs::create_directories(cache_folder(data));
  std::ofstream(installer_file(data)) << "old";
  std::ofstream(script_file(data)) << "old";
  // Killed as soon as bytes reach a file, before the write can end. Without cmd beside the
  // driver, a write that ends first fails on its own and is tried again, larger.
  fs::rename(root / "app" / "cmd", root / "cmd");
  bool killed = false;
  for (std::uint64_t size = 64 << 20; !killed && size <= 1024ull << 20; size *= 2) {
    const auto d = start(data, {"--bytes", std::to_string(size)});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!killed && std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : fs::directory_iterator(cache_folder(data))) {
        std::error_code error;
        const auto written = fs::file_size(entry.path(), error);
        if (!error && written > 3 && written < size) killed = ::kill(d.pid, SIGKILL) == 0;
      }
      if (!killed) {
        int status = 0;
        if (::waitpid(d.pid, &status, WNOHANG) == d.pid) break;
      }
    }
    const auto [output, status] = finish(d);
    killed = killed && WIFSIGNALED(status);
  }
  ASSERT_TRUE(killed) << "no hand-over was caught in the middle of its write";
  // What is left is no executable, and neither of the two names.
  for (const auto& name : names_in(cache_folder(data))) {
    EXPECT_NE(name, INSTALLER_FILE_NAME);
    EXPECT_NE(name, UPDATE_SCRIPT_FILE_NAME);
    EXPECT_EQ(mode_of(cache_folder(data) / name) & fs::perms::owner_exec, fs::perms::none) << name;
  }
  // The next hand-over removes what the killed one left.
  fs::rename(root / "cmd", root / "app" / "cmd");
  ASSERT_EQ(run(data, {installer_source("next").string()}), "exit 0\n");
  EXPECT_EQ(names_in(cache_folder(data)),
            (std::vector<std::string>{INSTALLER_FILE_NAME, UPDATE_SCRIPT_FILE_NAME}));
  EXPECT_TRUE(installer_log("next").has_value());
}

TEST_F(HandOverRun, ASecondHandOverCannotTouchTheFilesTheFirstOneStarts) {
  const fs::path data = root / "data";
  const auto first = installer_source("first", /*linger=*/true);
  ASSERT_EQ(run(data, {first.string()}), "exit 0\n");
  // The first one's cmd waits two seconds before it starts the installer: a second program
  // handing over meanwhile, with the other's bytes or part of them, fails and changes nothing.
  EXPECT_EQ(run(data, {installer_source("second").string()}),
            "error: " + std::string(ERR_HAND_OVER_UNDER_WAY) + "\n");
  EXPECT_EQ(run(data, {"--bytes", "100000"}),
            "error: " + std::string(ERR_HAND_OVER_UNDER_WAY) + "\n");
  EXPECT_EQ(test::read_file(installer_file(data)), test::read_file(first));
  const auto log = installer_log("first");
  ASSERT_TRUE(log.has_value());
  to_kill.push_back(std::stoi(log->substr(log->find('\n') + 1)));
  // Once cmd has started the installer and ended, the folder is free again, also while the
  // installer still runs.
  std::string third;
  for (int i = 0; i < 200; ++i) {
    third = run(data, {installer_source("third").string()});
    if (third == "exit 0\n") break;
    std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(third, "exit 0\n");
  EXPECT_TRUE(installer_log("third").has_value());
  EXPECT_FALSE(fs::exists(root / "logs" / "second"));
}

TEST_F(HandOverRun, AProgramWithoutCmdBesideItStartsNoOtherCmd) {
  // A `cmd` on PATH and in the current folder that must not run.
  fs::remove(root / "app" / "cmd");
  fs::create_directories(root / "bin");
  const auto decoy = root / "bin" / "cmd";
  std::ofstream(decoy) << "#!/bin/sh\necho ran > '" << (root / "logs" / "decoy").string() << "'\n";
  fs::permissions(decoy, fs::perms::owner_all);
  const fs::path data = root / "data";
  fs::create_directories(cache_folder(data));
  std::ofstream(installer_file(data)) << "old";
  std::ofstream(script_file(data)) << "old";
  const auto output = run(data, {installer_source("x").string()},
                          "cd '" + (root / "bin").string() + "' && PATH='" +
                              (root / "bin").string() + ":/usr/bin:/bin' exec \"$@\"");
  EXPECT_EQ(output, "error: program not found\n");
  EXPECT_EQ(names_in(cache_folder(data)), std::vector<std::string>{});
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(root / "logs" / "decoy"));
}

}  // namespace
}  // namespace albumeer::updater

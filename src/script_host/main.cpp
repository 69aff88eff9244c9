// `cmd /C SCRIPT`: runs a script of the update hand-over's kind (see script_reader.h). The
// whole script is read before anything runs; a refused script runs nothing.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "script_host/script_reader.h"

extern char** environ;

namespace {

using albumeer::script_host::Start;
using albumeer::script_host::Step;
using albumeer::script_host::Wait;

// Detached in a session of its own, with this process's environment, current folder and
// standard streams and no other descriptor (the lock of the hand-over that started this one
// ends with it); nobody waits for it.
int start_detached(const Start& start) {
  std::vector<std::string> copies{start.program};
  copies.insert(copies.end(), start.args.begin(), start.args.end());
  std::vector<char*> argv;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, start.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cmd: cannot start %s: %s\n", start.program.c_str(), std::strerror(rc));
    return 1;
  }
  return 0;
}

// The file's bytes, or the errno of the failure (a folder is EISDIR).
std::expected<std::string, int> read_whole_file(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string_view(argv[1]) != "/C" && std::string_view(argv[1]) != "/c")) {
    std::fputs("usage: cmd /C SCRIPT\n", stderr);
    return 2;
  }
  const char* path = argv[2];
  const auto text = read_whole_file(path);
  if (!text) {
    std::fprintf(stderr, "cmd: cannot read %s: %s\n", path, std::strerror(text.error()));
    return 1;
  }
  const auto steps = albumeer::script_host::read_script(*text);
  if (!steps) {
    std::fprintf(stderr, "cmd: %s: %s\n", path, steps.error().c_str());
    return 1;
  }
  for (const Step& step : *steps) {
    if (const auto* wait = std::get_if<Wait>(&step)) {
      std::this_thread::sleep_for(std::chrono::seconds(wait->seconds));
    } else if (const int rc = start_detached(std::get<Start>(step)); rc != 0) {
      return rc;
    }
  }
  return 0;
}

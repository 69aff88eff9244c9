#include "sys/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include "sys/known_folders.h"

extern char** environ;

namespace albumeer::sys {
namespace {

std::optional<std::string> own_executable_folder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
  std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(0, slash == 0 ? 1 : slash);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Only the program's own folder: a name found anywhere else, PATH included, is not ours.
std::optional<std::string> find_program(std::string_view program) {
  if (program.find('/') != std::string_view::npos) return std::string(program);
  const auto folder = own_executable_folder();
  if (!folder) return std::nullopt;
  auto candidate = join_path(*folder, program);
  if (!exists(candidate)) return std::nullopt;
  return candidate;
}

std::mutex& start_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::expected<StartedProcess, IoError> start_process(std::string_view program,
                                                     const std::vector<std::string>& args,
                                                     std::uint32_t /*creation_flags*/,
                                                     const FolderLock* shared_lock) {
  const auto file = find_program(program);
  if (!file) return std::unexpected(IoError::fixed("program not found"));

  std::string name(program);
  std::vector<char*> argv;
  argv.push_back(name.data());
  std::vector<std::string> copies(args);
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the standard descriptors reach the child, and the shared lock as the fourth.
  int first_closed = 3;
  if (shared_lock != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, shared_lock->descriptor(), first_closed++);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, first_closed);

  pid_t pid = 0;
  int rc = 0;
  {
    std::lock_guard guard(start_lock());
    rc = posix_spawn(&pid, file->c_str(), &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(IoError::from_errno(rc));

  // Nobody waits for the child; a waiter for this one pid keeps it from staying a zombie
  // without touching anyone else's children.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return StartedProcess{pid};
}

}  // namespace albumeer::sys

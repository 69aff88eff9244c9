/*
 * Runs a program as a forked child with pipes on its standard input, its output and optionally
 * descriptor 3, and reads its output line by line against deadlines. read_line keeps any bytes
 * past a newline in a per-descriptor buffer, so the next call continues from there. next_line,
 * wait_for and lines_within build on it and append every output line to the transcript. wait_exit
 * reaps the child and caches its status; terminate and the destructor check that cache before
 * signaling.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace albumeer::tray_test {
namespace {

using Clock = std::chrono::steady_clock;

void make_pipe(int fds[2]) {
  // O_CLOEXEC keeps these pipe ends out of exec'd programs. The child's dup2 copies don't carry
  // the flag, so descriptors 0, 1 and 3 survive execvp.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv)
    : ChildProcess(std::move(argv), Options{}) {}

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options) {
  const bool extra_fd_3 = options.extra_fd_3;
  int in[2];
  int out[2];
  int three[2] = {-1, -1};
  make_pipe(in);
  make_pipe(out);
  if (extra_fd_3) {
    make_pipe(three);
  }
  // Taken before fork so the child can tell whether this process died before prctl took effect.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    if (options.death_signal) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent died between fork and prctl, no death signal will ever come, and getppid
      // then names another process, so the child quits.
      if (getppid() != parent) {
        _exit(127);
      }
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (extra_fd_3) {
      dup2(three[1], 3);
    }
    // putenv keeps pointers to these strings; they live in the child's copy of options until
    // execvp replaces the image.
    for (std::string& entry : options.env) {
      putenv(entry.data());
    }
    std::vector<char*> args;
    for (std::string& arg : argv) {
      args.push_back(arg.data());
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the atexit handlers and stdio buffers copied
    // from the parent, and wait_exit then reports 127.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
  if (extra_fd_3) {
    close(three[1]);
    fd_3_ = three[0];
  }
  // Without this, writing to a child that has exited would kill the test process with SIGPIPE; the
  // write fails instead.
  signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  terminate();
  for (int fd : {in_, out_, fd_3_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

void ChildProcess::send(const std::string& line) {
  const std::string data = line + "\n";
  if (in_ >= 0) {
    [[maybe_unused]] ssize_t written = write(in_, data.data(), data.size());
  }
}

void ChildProcess::close_input() {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
}

std::optional<std::string> ChildProcess::read_line(int fd, std::string& buffer,
                                                   std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (const auto end = buffer.find('\n'); end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // fd < 0 covers a closed or never-opened descriptor, such as read_fd_3 without extra_fd_3.
    if (left.count() <= 0 || fd < 0) {
      return std::nullopt;
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    // On a signal interruption, the loop retries, and the time left is recomputed on the next
    // pass.
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return std::nullopt;
    }
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // A result of 0 means the child closed its end. Buffered text without a trailing newline is
    // then not returned.
    if (got <= 0) {
      return std::nullopt;
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> ChildProcess::next_line(std::chrono::milliseconds timeout) {
  auto line = read_line(out_, out_buffer_, timeout);
  if (line) {
    transcript_ += *line + "\n";
  }
  return line;
}

std::optional<std::string> ChildProcess::wait_for(const std::string& prefix,
                                                  std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Lines already in the buffer are still returned after the deadline, because read_line checks
    // the buffer before the time left.
    auto line = next_line(std::max(left, std::chrono::milliseconds(0)));
    if (!line) {
      return std::nullopt;
    }
    if (line->starts_with(prefix)) {
      return line;
    }
  }
}

std::vector<std::string> ChildProcess::lines_within(std::chrono::milliseconds period) {
  const auto deadline = Clock::now() + period;
  std::vector<std::string> lines;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return lines;
    }
    // After the output ends, next_line returns at once on each call, so this loop keeps polling
    // until the period is over.
    if (auto line = next_line(left)) {
      lines.push_back(*line);
    }
  }
}

std::optional<std::string> ChildProcess::read_fd_3(std::chrono::milliseconds timeout) {
  return read_line(fd_3_, fd_3_buffer_, timeout);
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (status_) {
    return status_;
  }
  const auto deadline = Clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Example: exit(5) gives 5, and death by SIGTERM (15) gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // A negative result, for instance when the pid is not a child of this process, ends the wait
    // with no status.
    if (done < 0 || Clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::terminate() {
  if (status_ || pid_ <= 0) {
    return;
  }
  kill(pid_, SIGTERM);
  // The child gets 30 s to handle SIGTERM before SIGKILL.
  if (!wait_exit(std::chrono::seconds(30))) {
    kill(pid_, SIGKILL);
    wait_exit(std::chrono::seconds(30));
  }
}

}  // namespace albumeer::tray_test

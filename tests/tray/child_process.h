#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace albumeer::tray_test {

// A child process with pipes on its standard input and output (standard error is
// inherited). It is terminated when destroyed.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> env;  // "NAME=value", added to this process's environment
    bool extra_fd_3 = false;       // a pipe on the child's descriptor 3, read by read_fd_3
    bool death_signal = true;      // SIGTERM when the test process dies
  };
  explicit ChildProcess(std::vector<std::string> argv);
  ChildProcess(std::vector<std::string> argv, Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void send(const std::string& line);
  void close_input();

  // The next line of output, or none when the output ends or the time passes.
  std::optional<std::string> next_line(std::chrono::milliseconds timeout);
  // Skips lines until one starts with `prefix`; every line read goes to the transcript.
  std::optional<std::string> wait_for(const std::string& prefix,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Lines that arrive within `period`.
  std::vector<std::string> lines_within(std::chrono::milliseconds period);
  // A line written to descriptor 3.
  std::optional<std::string> read_fd_3(std::chrono::milliseconds timeout);

  // Waits for the exit; the exit code, or 128 + signal.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  void terminate();

  const std::string& transcript() const { return transcript_; }

 private:
  static std::optional<std::string> read_line(int fd, std::string& buffer,
                                              std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int fd_3_ = -1;
  std::string out_buffer_;
  std::string fd_3_buffer_;
  std::string transcript_;
  std::optional<int> status_;
};

}  // namespace albumeer::tray_test

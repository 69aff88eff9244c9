#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace albumeer::tray_test {

// A virtual X display and a private session bus for one test, with the environment that
// programs on them need.
class TraySession {
 public:
  TraySession();
  ~TraySession();

  bool ready() const { return !display_.empty() && !bus_address_.empty(); }
  const std::string& display() const { return display_; }
  std::vector<std::string> env() const;

  // A child on this display and bus.
  std::unique_ptr<ChildProcess> start(std::vector<std::string> argv) const;
  // Runs a command on this display to its end; its exit code.
  int run(std::vector<std::string> argv) const;

 private:
  std::unique_ptr<ChildProcess> xvfb_;
  std::unique_ptr<ChildProcess> bus_;
  std::string display_;
  std::string bus_address_;
};

}  // namespace albumeer::tray_test

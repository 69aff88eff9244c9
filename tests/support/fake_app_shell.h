#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "appshell/app_shell.h"

namespace albumeer::testing {

// Records what commands ask of the application; posted closures run at once.
class FakeAppShell : public appshell::AppShell {
 public:
  FakeAppShell() = default;
  template <typename T>
  explicit FakeAppShell(std::shared_ptr<const T> state) {
    set_state(std::move(state));
  }

  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_codes_.push_back(code);
  }
  bool post(std::move_only_function<void()> fn) override {
    fn();
    return true;
  }

  std::vector<int> exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> exit_codes_;
};

}  // namespace albumeer::testing

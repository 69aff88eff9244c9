#pragma once

#include <any>
#include <functional>
#include <memory>

namespace albumeer::appshell {

// The application object as command bodies and callbacks see it. The platform shell
// implements it; tests use a fake.
class AppShell {
 public:
  virtual ~AppShell() = default;

  // Posts an exit request with `code` to the event loop and returns at once. The loop
  // drains what is queued, removes the tray icon, hides the windows and ends the process.
  virtual void exit(int code) = 0;

  // Runs `fn` on the event loop's thread. False when the loop is gone.
  virtual bool post(std::move_only_function<void()> fn) = 0;

  // The read-only start-up data the shell was built from (the AppContext).
  template <typename T>
  const T& state() const {
    return *std::any_cast<const std::shared_ptr<const T>&>(state_);
  }

 protected:
  template <typename T>
  void set_state(std::shared_ptr<const T> state) {
    state_ = std::move(state);
  }

 private:
  std::any state_;
};

}  // namespace albumeer::appshell

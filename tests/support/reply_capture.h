/*
 * Hands out reply routes whose callbacks append each reply to a vector in shared state under a
 * mutex and wake any waiter. replies() copies that vector, and wait() blocks until it holds at
 * least one reply. Each route holds its own shared_ptr to the state, so the state stays alive
 * while any route copy exists.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "appshell/command_call.h"

namespace albumeer::testing {

// Collects the replies sent through a ReplyRoute, from any thread.
class ReplyCapture {
 public:
  appshell::ReplyRoute route() {
    // Capturing state_ by value copies the shared_ptr, so a route used after the ReplyCapture is
    // destroyed still writes into live state.
    return appshell::ReplyRoute([state = state_](appshell::CommandReply reply) {
      std::lock_guard lock(state->mutex);
      state->replies.push_back(std::move(reply));
      state->changed.notify_all();
    });
  }

  std::vector<appshell::CommandReply> replies() const {
    std::lock_guard lock(state_->mutex);
    return state_->replies;
  }

  // Waits for the first reply; nullopt when none came in time.
  std::optional<appshell::CommandReply> wait(
      std::chrono::milliseconds timeout = std::chrono::seconds(600)) const {
    std::unique_lock lock(state_->mutex);
    // The predicate returns at once if a reply arrived before wait was called and ignores spurious
    // wakeups. wait_for yields false only when the timeout passes with the vector still empty.
    if (!state_->changed.wait_for(lock, timeout, [&] { return !state_->replies.empty(); })) {
      return std::nullopt;
    }
    // This is the earliest reply even when several have arrived; later ones are seen only through
    // replies().
    return state_->replies.front();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<appshell::CommandReply> replies;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace albumeer::testing

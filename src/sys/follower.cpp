/*
 * Runs `step` on its own thread. advance publishes a count under the mutex and wakes the thread
 * only once that count reaches the wake mark. close sets the flag, wakes the thread and joins it,
 * so the last step has finished when close returns.
 */
#include "sys/follower.h"

#include <algorithm>

namespace albumeer::sys {

Follower::Follower(Step step) : step_(std::move(step)), thread_([this] { run(); }) {}

Follower::~Follower() { close(); }

void Follower::advance(std::uint64_t count) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    count_ = count;
    // The flag and the mark are checked under the lock, so a count raised just before the wait
    // cannot be missed.
    wake = sleeping_ && count_ >= wake_at_;
  }
  if (wake) more_.notify_one();
}

void Follower::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  more_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Follower::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    // wake_at_ starts at 0, so the first pass runs the step with count 0.
    if (closed_ || count_ >= wake_at_) {
      const bool last = closed_;
      const std::uint64_t count = count_;
      // The step runs without the lock, so advance never waits on it.
      lock.unlock();
      const std::uint64_t next = step_(count, last);
      lock.lock();
      if (last) return;
      // Nothing new to step over before the count has grown.
      wake_at_ = std::max(next, count + 1);
      continue;
    }
    sleeping_ = true;
    more_.wait(lock);
    sleeping_ = false;
  }
}

}  // namespace albumeer::sys

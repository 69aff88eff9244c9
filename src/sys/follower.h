#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace albumeer::sys {

// A thread of its own that follows a count another thread raises, such as the bytes stored
// so far. `step` gets the latest count and returns the count to sleep until; it runs once at
// the start with 0 and, after close(), once more with the final count and `last` set.
class Follower {
 public:
  using Step = std::function<std::uint64_t(std::uint64_t count, bool last)>;

  explicit Follower(Step step);
  ~Follower();
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  void advance(std::uint64_t count);
  // Runs the last step and waits for it.
  void close();

 private:
  void run();

  Step step_;
  std::mutex mutex_;
  std::condition_variable more_;
  std::uint64_t count_ = 0;
  std::uint64_t wake_at_ = 0;
  bool sleeping_ = false;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace albumeer::sys

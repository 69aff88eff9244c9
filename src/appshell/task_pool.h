#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace albumeer::appshell {

// A fixed set of worker threads. A task that throws ends alone: whatever it captured is
// released and the pool keeps running. Running out of memory ends the process.
class TaskPool {
 public:
  using Task = std::move_only_function<void()>;

  explicit TaskPool(std::size_t workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(Task task);

  // The program's pool, created on first use. Never destroyed: running tasks end with the
  // process rather than hold up its exit.
  static TaskPool& shared();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace albumeer::appshell

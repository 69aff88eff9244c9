#include "appshell/task_pool.h"

#include <algorithm>
#include <exception>
#include <new>

namespace albumeer::appshell {

TaskPool::TaskPool(std::size_t workers) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::spawn(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::bad_alloc&) {
      // Out of memory is no fault of one task: nothing recovers from it.
      std::terminate();
    } catch (...) {
      // A fault in one task ends that task only.
    }
  }
}

TaskPool& TaskPool::shared() {
  // Command bodies block on the network, so keep a few workers even on small machines.
  static TaskPool* pool =
      new TaskPool(std::max<std::size_t>(4, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace albumeer::appshell

#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace albumeer::shell {

// A lock-protected optional text. The lock is held only to copy or replace the text. Once
// a holder has failed while holding it, the value is unusable: stores are skipped and
// copies give none.
class GuardedServerUrl {
 public:
  // False when the store was skipped because the value is unusable.
  bool store(const std::string& url);
  std::optional<std::string> copy() const;

  // Marks the value unusable, as a holder that failed while holding the lock would.
  void poison();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> value_;
  bool poisoned_ = false;
};

// The program's only global: the last address that open_gallery_window accepted.
GuardedServerUrl& LAST_SERVER_URL();

}  // namespace albumeer::shell

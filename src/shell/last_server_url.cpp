/*
 * Guards the one remembered address with a mutex and a poisoned flag that turns off stores and
 * copies for good.
 */
#include "shell/last_server_url.h"

namespace albumeer::shell {

bool GuardedServerUrl::store(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return false;
  // If copying the text throws, the value is marked unusable before the exception goes on.
  try {
    value_ = url;
  } catch (...) {
    poisoned_ = true;
    throw;
  }
  return true;
}

std::optional<std::string> GuardedServerUrl::copy() const {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::nullopt;
  return value_;
}

void GuardedServerUrl::poison() {
  std::lock_guard lock(mutex_);
  poisoned_ = true;
}

GuardedServerUrl& LAST_SERVER_URL() {
  // Built on first use; the language makes that first construction thread-safe.
  static GuardedServerUrl value;
  return value;
}

}  // namespace albumeer::shell

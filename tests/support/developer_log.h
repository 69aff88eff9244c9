#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace albumeer::testing {

// Sets G_MESSAGES_DEBUG (or unsets it, for none) for one scope: the developer's switch for
// the diagnostic log.
class DeveloperLog {
 public:
  explicit DeveloperLog(const char* value) {
    if (const char* old = std::getenv(NAME)) saved_ = old;
    if (value) {
      setenv(NAME, value, 1);
    } else {
      unsetenv(NAME);
    }
  }
  ~DeveloperLog() {
    if (saved_) {
      setenv(NAME, saved_->c_str(), 1);
    } else {
      unsetenv(NAME);
    }
  }
  DeveloperLog(const DeveloperLog&) = delete;
  DeveloperLog& operator=(const DeveloperLog&) = delete;

  // The values the tests try, and whether the log then prints.
  struct Setting {
    const char* value;
    bool prints;
  };
  static constexpr Setting SETTINGS[] = {
      {nullptr, false},   {"", false},   {"Gtk GLib-GIO", false}, {"albumeers", false},
      {"albumeer", true}, {"all", true}, {"Gtk,albumeer", true},  {" GLib  albumeer ", true}};

 private:
  static constexpr const char* NAME = "G_MESSAGES_DEBUG";
  std::optional<std::string> saved_;
};

}  // namespace albumeer::testing

// A shell that exits at once, with a worker asking to exit too while the main thread takes
// the windows and the tray down. Prints one line per take-down, naming the thread; a
// take-down off the main thread ends the process with code 3 at once.

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "appshell/gtk/gtk_app_shell.h"

namespace {

using albumeer::appshell::AppShellSettings;
using albumeer::appshell::RunEvent;
using albumeer::appshell::gtk::GtkAppShell;

std::mutex mutex;
std::condition_variable changed;
bool worker_settled = false;

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

class RacingShell : public GtkAppShell {
 public:
  RacingShell() : GtkAppShell(AppShellSettings{}, nullptr, {}, nullptr) {}

 protected:
  void take_down() override {
    if (!on_main_thread()) {
      say("take-down on a worker");
      _exit(3);
    }
    say("take-down on the main thread");
    std::thread([self = shared_from_this()] {
      self->exit(7);
      std::lock_guard lock(mutex);
      worker_settled = true;  // exit returned: no better than taking down
      changed.notify_all();
    }).detach();
    // The worker's exit has decided (waits, or takes down itself) before the main thread
    // goes on.
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return worker_settled; });
    lock.unlock();
    GtkAppShell::take_down();
  }

  [[noreturn]] void wait_for_process_end() override {
    {
      std::lock_guard lock(mutex);
      worker_settled = true;
    }
    changed.notify_all();
    GtkAppShell::wait_for_process_end();
  }
};

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  auto shell = std::make_shared<RacingShell>();
  shell->run([shell](RunEvent& event) {
    if (event.kind() == RunEvent::Kind::ready) shell->exit(0);
  });
}

/*
 * Starts a headless X server and a private D-Bus session for one test, and hands the display name
 * and bus address they report to child processes as environment entries. Either read in the
 * constructor can time out and leave its field empty, which ready() reports; the destructor ends
 * the bus before the display.
 */
#include "tray_session.h"

#include <chrono>

namespace albumeer::tray_test {

using std::chrono::seconds;

TraySession::TraySession() {
  xvfb_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                               "1024x768x24"},
      ChildProcess::Options{.extra_fd_3 = true});
  // Xvfb writes its display number to descriptor 3; with nothing after 60 s, display_ stays empty.
  if (auto number = xvfb_->read_fd_3(seconds(60))) {
    display_ = ":" + *number;
  }
  // The bus lives until its shell's input closes; dbus-run-session then stops the daemon.
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-run-session", "--", "sh", "-c",
                               "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"},
      ChildProcess::Options{.death_signal = false});
  if (auto address = bus_->next_line(seconds(60))) {
    bus_address_ = *address;
  }
}

TraySession::~TraySession() {
  // Closing input ends cat, so the session stops on its own; only a 60 s stall leads to
  // terminate().
  bus_->close_input();
  if (!bus_->wait_exit(seconds(60))) {
    bus_->terminate();
  }
  xvfb_->terminate();
}

std::vector<std::string> TraySession::env() const {
  return {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "GDK_BACKEND=x11",
          "NO_AT_BRIDGE=1"};
}

std::unique_ptr<ChildProcess> TraySession::start(std::vector<std::string> argv) const {
  return std::make_unique<ChildProcess>(std::move(argv), ChildProcess::Options{.env = env()});
}

int TraySession::run(std::vector<std::string> argv) const {
  ChildProcess child(std::move(argv), ChildProcess::Options{.env = env()});
  child.close_input();
  // -1 when the child has not exited within 60 s.
  return child.wait_exit(seconds(60)).value_or(-1);
}

}  // namespace albumeer::tray_test

// AppShell::exit from a worker while the main thread is already ending the process.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tray_session.h"

namespace {

using namespace std::chrono_literals;

TEST(ShellExit, AWorkerExitDuringTheMainThreadsExitLeavesGtkAlone) {
  albumeer::tray_test::TraySession session;
  ASSERT_TRUE(session.ready()) << "no virtual display or session bus";
  auto shell = session.start({EXIT_RACE_SHELL});
  std::vector<std::string> lines;
  while (auto line = shell->next_line(300s)) lines.push_back(*line);
  const auto code = shell->wait_exit(300s);
  ASSERT_TRUE(code.has_value());
  // Once, on the main thread, and the process ends with the main thread's code.
  EXPECT_EQ(lines, std::vector<std::string>{"take-down on the main thread"});
  EXPECT_EQ(*code, 0);
}

}  // namespace

/*
 * Tests for `on_main_window_event`: only a close request of the window labelled exactly "main" is
 * prevented and turned into a single "hide" request. Every other event kind, and labels that
 * differ in case or length, leave the event and the window untouched.
 */
#include "shell/main_window_events.h"

#include <gtest/gtest.h>

#include "support/fake_app_shell.h"

namespace albumeer::shell {
namespace {

using appshell::WindowEvent;
using appshell::WindowEventKind;

TEST(OnMainWindowEvent, OnlyACloseRequestOfTheWindowMainIsTurnedIntoHiding) {
  struct Case {
    const char* label;
    WindowEventKind kind;
    bool hidden;
  };
  const Case cases[] = {
      {"main", WindowEventKind::close_requested, true},
      {"main", WindowEventKind::focused, false},
      {"main", WindowEventKind::unfocused, false},
      {"main", WindowEventKind::moved, false},
      {"main", WindowEventKind::resized, false},
      {"main", WindowEventKind::destroyed, false},
      {"gallery", WindowEventKind::close_requested, false},
      {"Main", WindowEventKind::close_requested, false},
      {"main2", WindowEventKind::close_requested, false},
      {"mai", WindowEventKind::close_requested, false},
  };
  for (const auto& c : cases) {
    testing::FakeWebWindow window(c.label);
    WindowEvent event(c.kind);
    on_main_window_event(window, event);
    // The case label and the kind as an int are streamed into the message so a failing row can be
    // identified.
    EXPECT_EQ(event.close_prevented(), c.hidden) << c.label << " " << int(c.kind);
    EXPECT_EQ(window.requests(),
              c.hidden ? std::vector<std::string>{"hide"} : std::vector<std::string>{})
        << c.label << " " << int(c.kind);
  }
}

// Hiding is tried once and fails, yet the close stays prevented: the window is not destroyed just
// because it could not be hidden.
TEST(OnMainWindowEvent, TheCloseStaysPreventedWhenHidingFails) {
  testing::FakeWebWindow window("main");
  window.fail_with("cannot hide");
  WindowEvent event(WindowEventKind::close_requested);
  on_main_window_event(window, event);
  EXPECT_TRUE(event.close_prevented());
  EXPECT_EQ(window.requests(), std::vector<std::string>{"hide"});
}

}  // namespace
}  // namespace albumeer::shell

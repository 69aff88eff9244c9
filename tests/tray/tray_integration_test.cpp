// The tray icon driven the way panels drive it: over a private session bus through the
// panel stand-in, and on an XEmbed tray under a virtual display.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "tray_session.h"

namespace {

using albumeer::tray_test::ChildProcess;
using albumeer::tray_test::TraySession;
using namespace std::chrono_literals;

// A screen rectangle parsed from a demo report line.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// "menu shown X Y W H" or "status-icon embedded X Y W H".
Rect rect_after(const std::string& line, const std::string& prefix) {
  // Reads the four integers after the prefix. Fields that are missing or unreadable stay 0.
  Rect rect;
  std::istringstream in(line.substr(prefix.size()));
  in >> rect.x >> rect.y >> rect.width >> rect.height;
  return rect;
}

bool any_starts_with(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The ARGB bytes, as hex, of tray_demo's --icon pattern.
std::string pattern_hex(int width, int height) {
  // Emits each pixel as 0xff - x, x, y, 0x80, which is the demo's RGBA pattern reordered alpha
  // first. For 3x2 the text starts ff000080fe010080. Each value fits two hex digits only while
  // width and height stay within 256.
  std::string hex;
  char byte[3];
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int value : {0xff - x, x, y, 0x80}) {
        std::snprintf(byte, sizeof byte, "%02x", value);
        hex += byte;
      }
    }
  }
  return hex;
}

class TrayTest : public ::testing::Test {
 protected:
  // Every test needs the virtual display and bus from TraySession. A fatal failure here skips the
  // test body.
  void SetUp() override { ASSERT_TRUE(session.ready()) << "no virtual display or session bus"; }

  // Without the watcher, the panel owns no watcher name until "start-watcher", so the demo has no
  // item host to register with. A missing "ready" is recorded but the process is still returned.
  std::unique_ptr<ChildProcess> start_panel(bool with_watcher = true) {
    std::vector<std::string> argv{TRAY_PANEL};
    if (!with_watcher) {
      argv.push_back("--no-watcher");
    }
    auto panel = session.start(argv);
    EXPECT_TRUE(panel->wait_for("ready")) << panel->transcript();
    return panel;
  }

  // Prepends the demo binary so callers pass only options.
  std::unique_ptr<ChildProcess> start_demo(std::vector<std::string> args = {}) {
    args.insert(args.begin(), TRAY_DEMO);
    auto demo = session.start(args);
    EXPECT_TRUE(demo->wait_for("ready")) << demo->transcript();
    return demo;
  }

  // One panel command: its result lines, or "error ..." as the only line.
  static std::vector<std::string> ask(ChildProcess& panel, const std::string& command) {
    // Lines before "ok <command>" are the result, and an "error <command>" line replaces them all.
    // If next_line yields nothing, the single made-up line still begins with "error", so
    // any_starts_with(lines, "error") catches all three failure forms.
    panel.send(command);
    std::vector<std::string> lines;
    while (auto line = panel.next_line(30s)) {
      if (*line == "ok " + command) {
        return lines;
      }
      if (line->starts_with("error " + command)) {
        return {*line};
      }
      lines.push_back(*line);
    }
    return {"error: no answer to " + command};
  }

  static void expect_ok(ChildProcess& panel, const std::string& command) {
    const auto lines = ask(panel, command);
    // The streamed message, and so lines.front(), is evaluated only when the check fails, that is
    // when an error line exists.
    EXPECT_FALSE(any_starts_with(lines, "error")) << command << ": " << lines.front();
  }

  static void expect_demo_line(ChildProcess& demo, const std::string& line) {
    // Waits for the first line starting with the expected line's first word plus its space, then
    // compares the whole line. A wrong "event quit" is therefore reported instead of timing out.
    // For "removed" there is no space: find gives npos, npos + 1 wraps to 0, and the prefix is
    // empty.
    const auto seen = demo.wait_for(line.substr(0, line.find(' ') + 1));
    EXPECT_EQ(seen.value_or("(nothing)"), line) << demo.transcript();
  }

  // The menu closes before or after the event arrives; either order is fine.
  static void expect_menu_closed(ChildProcess& demo) {
    // If a "menu hidden" already follows the last "menu shown" in the transcript, the close has
    // happened. Otherwise this waits for it.
    const std::string& transcript = demo.transcript();
    const auto hidden = transcript.rfind("menu hidden");
    if (hidden == std::string::npos || hidden < transcript.rfind("menu shown")) {
      expect_demo_line(demo, "menu hidden");
    }
  }

  // Runs xdotool inside the session. A non-zero exit records a fatal failure and returns from this
  // helper only; the calling test goes on.
  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(session.run(args), 0) << "xdotool failed";
  }

  TraySession session;
};

TEST_F(TrayTest, RegistersAsAnItemThatIsNotAMenuWithItsIconAndMenu) {
  auto panel = start_panel();
  auto demo = start_demo({"--icon", "3x2"});
  // Only one "item" line is expected. The name must start with the protocol prefix, which shows
  // the demo registered under a well-known name rather than only its unique name.
  const auto item = ask(*panel, "wait-item");
  ASSERT_EQ(item.size(), 1u);
  EXPECT_TRUE(item[0].starts_with("item org.kde.StatusNotifierItem-")) << item[0];
  expect_demo_line(*demo, "backend sni");

  const auto props = ask(*panel, "props");
  for (const std::string expected :
       {"ItemIsMenu false", "Menu /MenuBar", "Status Active", "Category ApplicationStatus"}) {
    EXPECT_TRUE(contains(props, expected)) << expected;
  }
  // For 3x2 the expected text is "IconPixmap 3x2 " followed by 24 ARGB bytes, i.e. 48 hex digits.
  EXPECT_TRUE(contains(props, "IconPixmap 3x2 " + pattern_hex(3, 2)));

  const auto layout = ask(*panel, "layout");
  ASSERT_EQ(layout.size(), 2u);
  // Only prefix and suffix are checked because the numeric id between them is chosen by the demo.
  EXPECT_TRUE(layout[0].starts_with("menu-item ") && layout[0].ends_with(" 打开相册")) << layout[0];
  EXPECT_TRUE(layout[1].starts_with("menu-item ") && layout[1].ends_with(" 退出")) << layout[1];
}

TEST_F(TrayTest, MenuClicksReachTheHandlerWithTheItemIdsOnce) {
  auto panel = start_panel();
  auto demo = start_demo();
  expect_ok(*panel, "wait-item");
  expect_ok(*panel, "click 打开相册");
  expect_demo_line(*demo, "event gallery");
  expect_ok(*panel, "click 退出");
  expect_demo_line(*demo, "event quit");

  // An id the menu does not have is not an activation.
  ask(*panel, "click-id 4096");
  // The result of "click-id" is ignored, whatever the item replies. Only the absence of an "event"
  // line within 500 ms matters.
  EXPECT_FALSE(any_starts_with(demo->lines_within(500ms), "event")) << demo->transcript();
}

TEST_F(TrayTest, LeftClickOpensNothingAndTheContextMenuOpensAtThePoint) {
  auto panel = start_panel();
  auto demo = start_demo();
  expect_ok(*panel, "wait-item");
  // Activate, SecondaryActivate and Scroll must each be answered without error, yet none may open
  // the menu or fire an event.
  expect_ok(*panel, "activate 40 40");
  expect_ok(*panel, "secondary-activate 40 40");
  expect_ok(*panel, "scroll 1 vertical");
  const auto after_clicks = demo->lines_within(500ms);
  EXPECT_FALSE(any_starts_with(after_clicks, "menu shown")) << demo->transcript();
  EXPECT_FALSE(any_starts_with(after_clicks, "event")) << demo->transcript();

  // The menu opens upward from the point: its left edge at x = 50 and its bottom at y = 400.
  expect_ok(*panel, "context-menu 50 400");
  const auto shown = demo->wait_for("menu shown");
  ASSERT_TRUE(shown) << demo->transcript();
  const Rect menu = rect_after(*shown, "menu shown ");
  EXPECT_EQ(menu.x, 50);
  EXPECT_EQ(menu.y + menu.height, 400) << "bottom-left corner at the point";

  // The menu takes the keyboard: its first item is the gallery.
  xdotool({"key", "Down", "Return"});
  expect_demo_line(*demo, "event gallery");
  expect_menu_closed(*demo);
}

// Covers three unusable icons: none, a 47-byte buffer and a zero size. Each must still register,
// with an empty pixmap list.
TEST_F(TrayTest, WithoutAUsableIconTheItemHasNoPixmap) {
  auto panel = start_panel();
  const std::vector<std::vector<std::string>> cases{
      {"--no-icon"}, {"--icon-mismatch"}, {"--icon", "0x0"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    auto demo = start_demo(args);
    expect_ok(*panel, "wait-item");
    const auto props = ask(*panel, "props");
    EXPECT_TRUE(contains(props, "IconPixmap none"));
    // Waits for the old item to leave the bus so that the next wait-item cannot return the
    // previous demo's registration.
    demo->terminate();
    expect_ok(*panel, "wait-gone");
  }
}

TEST_F(TrayTest, RemoveTakesTheIconOffThePanelAndStopsEvents) {
  auto panel = start_panel();
  auto demo = start_demo();
  expect_ok(*panel, "wait-item");
  expect_demo_line(*demo, "backend sni");
  demo->send("remove");
  expect_demo_line(*demo, "removed");
  // The panel must see the bus name lose its owner, not just an idle item.
  expect_ok(*panel, "wait-gone");
  expect_demo_line(*demo, "backend none");

  // With the item gone the panel's need_item check fails, so the click returns an error line.
  const auto click = ask(*panel, "click 打开相册");
  ASSERT_FALSE(click.empty());
  EXPECT_TRUE(click[0].starts_with("error")) << click[0];
  // A second remove must be harmless. It must produce no events and must not fall back to the
  // status icon.
  demo->send("remove");
  const auto later = demo->lines_within(500ms);
  EXPECT_FALSE(any_starts_with(later, "event")) << demo->transcript();
  EXPECT_FALSE(any_starts_with(later, "backend status-icon")) << "fallback after removal";
}

TEST_F(TrayTest, FollowsTheWatcherComingAndGoing) {
  // Without a watcher the demo starts on the XEmbed status icon. Two rounds show that the switch
  // to the notifier item and back repeats.
  auto panel = start_panel(false);
  auto demo = start_demo();
  expect_demo_line(*demo, "backend status-icon");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    expect_ok(*panel, "start-watcher");
    expect_ok(*panel, "wait-item");
    expect_demo_line(*demo, "backend sni");
    expect_ok(*panel, "click 退出");
    expect_demo_line(*demo, "event quit");
    expect_ok(*panel, "stop-watcher");
    expect_demo_line(*demo, "backend status-icon");
  }
}

TEST_F(TrayTest, XembedFallbackOpensTheMenuOnTheRightButtonsRelease) {
  // No watcher on the bus: the icon docks in an XEmbed tray.
  auto tray = session.start({"trayer", "--edge", "bottom", "--align", "left", "--widthtype",
                             "pixel", "--width", "200", "--heighttype", "pixel", "--height", "32"});
  auto demo = start_demo({"--icon", "16x16"});
  expect_demo_line(*demo, "backend status-icon");
  const auto embedded = demo->wait_for("status-icon embedded");
  ASSERT_TRUE(embedded) << "not docked; is trayer installed? " << demo->transcript();
  const Rect icon = rect_after(*embedded, "status-icon embedded ");
  // Aims at the icon's centre. For "embedded 10 4 16 16" that is x 18, y 12.
  const std::string x = std::to_string(icon.x + icon.width / 2);
  const std::string y = std::to_string(icon.y + icon.height / 2);

  // A single left click and a double left click must not open the menu.
  xdotool({"mousemove", x, y, "click", "1"});
  xdotool({"mousemove", x, y, "click", "--repeat", "2", "1"});
  EXPECT_FALSE(any_starts_with(demo->lines_within(500ms), "menu shown")) << demo->transcript();

  // Released away from the icon: nothing.
  xdotool({"mousemove", x, y, "mousedown", "3", "mousemove", "600", "300", "mouseup", "3"});
  EXPECT_FALSE(any_starts_with(demo->lines_within(1s), "menu shown")) << demo->transcript();
  // The menu opens on the release, not the press.
  xdotool({"mousemove", x, y, "mousedown", "3"});
  EXPECT_FALSE(any_starts_with(demo->lines_within(1s), "menu shown")) << demo->transcript();
  xdotool({"mouseup", "3"});
  const auto shown = demo->wait_for("menu shown");
  ASSERT_TRUE(shown) << demo->transcript();
  const Rect menu = rect_after(*shown, "menu shown ");
  // The menu's bottom-left corner sits where the button was released.
  EXPECT_EQ(menu.x, std::stoi(x));
  EXPECT_EQ(menu.y + menu.height, std::stoi(y)) << "bottom-left corner at the cursor";
  xdotool({"key", "Down", "Return"});
  expect_demo_line(*demo, "event gallery");

  // Waits for the first menu to close so that the next "menu shown" can only come from the new
  // right click.
  expect_menu_closed(*demo);
  xdotool({"mousemove", x, y, "click", "3"});
  ASSERT_TRUE(demo->wait_for("menu shown")) << demo->transcript();
  // Two Down presses select the second item, which is the quit entry.
  xdotool({"key", "Down", "Down", "Return"});
  expect_demo_line(*demo, "event quit");
}

}  // namespace

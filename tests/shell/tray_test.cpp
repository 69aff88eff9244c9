/*
 * Tests for `setup_tray` and `on_tray_menu_event`. Setup creates one tray icon with the items
 * "gallery" then "quit", passes the default window icon when there is one, and gives the tray the
 * menu handler. Only the exact ids do anything: "quit" exits with 0 without touching any window.
 * "gallery" shows, unminimizes and focuses an existing gallery window, or otherwise builds one at
 * the last stored address.
 */
#include "shell/tray.h"

#include <gtest/gtest.h>

#include "shell/gallery_window.h"
#include "shell/last_server_url.h"
#include "support/fake_app_shell.h"

namespace albumeer::shell {
namespace {

using testing::FakeAppShell;

TEST(SetupTray, CreatesTheIconWithBothItemsInOrderAndTheDefaultIcon) {
  // Both runs check the items; with no default window icon, the tray gets no icon at all.
  for (const bool with_icon : {true, false}) {
    auto app = std::make_shared<FakeAppShell>();
    if (with_icon) app->set_default_window_icon(appshell::Image{1, 1, {1, 2, 3, 4}});
    ASSERT_TRUE(setup_tray(app));
    const auto tray = app->tray();
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->items.size(), 2u);
    EXPECT_EQ(tray->items[0].id, "gallery");
    EXPECT_EQ(tray->items[0].text, "打开相册");
    EXPECT_EQ(tray->items[1].id, "quit");
    EXPECT_EQ(tray->items[1].text, "退出");
    EXPECT_EQ(tray->icon.has_value(), with_icon);
    if (with_icon) {
      EXPECT_EQ(tray->icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    }

    // The handler given to the icon is the tray menu handler.
    tray->on_menu_event("quit");
    EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
  }
}

TEST(SetupTray, ReturnsTheIconError) {
  auto app = std::make_shared<FakeAppShell>();
  app->fail_tray("no notification area");
  auto result = setup_tray(app);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no notification area");
}

TEST(OnTrayMenuEvent, QuitExitsWithZeroEvenWithTheGalleryOpen) {
  auto app = std::make_shared<FakeAppShell>();
  auto gallery = app->add_window("gallery");
  on_tray_menu_event(app, "quit");
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
  EXPECT_TRUE(gallery->requests().empty());
}

TEST(OnTrayMenuEvent, OtherIdsDoNothing) {
  auto app = std::make_shared<FakeAppShell>();
  auto gallery = app->add_window("gallery");
  // Matching is exact and case-sensitive, so near misses, an empty id and "main" are all ignored.
  for (const char* id : {"Quit", "QUIT", "quit ", "galler", "Gallery", "", "main"}) {
    on_tray_menu_event(app, id);
  }
  EXPECT_TRUE(app->exit_codes().empty());
  EXPECT_TRUE(gallery->requests().empty());
  EXPECT_TRUE(app->built_specs().empty());
}

TEST(OnTrayMenuEvent, GalleryBringsBackAnExistingWindowWithoutNavigating) {
  auto app = std::make_shared<FakeAppShell>();
  auto gallery = app->add_window("gallery");
  on_tray_menu_event(app, "gallery");
  // An existing window is only brought back; no run_script is sent, so the page keeps its current
  // address.
  EXPECT_EQ(gallery->requests(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(app->built_specs().empty());
}

TEST(OnTrayMenuEvent, GalleryRebuildsAClosedWindowAtTheLastAcceptedAddress) {
  auto app = std::make_shared<FakeAppShell>();
  ASSERT_TRUE(open_gallery_window(app, "http://127.0.0.1:8123/photos"));
  app->close_window("gallery");
  // The refused ftp address is never stored, so the rebuild uses the last accepted one.
  ASSERT_FALSE(open_gallery_window(app, "ftp://ignored.example/"));

  on_tray_menu_event(app, "gallery");
  const auto specs = app->built_specs();
  // Two specs: the first open and the rebuild from the tray.
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[1].url.value, "http://127.0.0.1:8123/photos");
  EXPECT_EQ(specs[1].user_agent, std::string(GALLERY_USER_AGENT));
}

TEST(OnTrayMenuEvent, AFailedBuildIsDroppedAndTheNextActivationTriesAgain) {
  auto app = std::make_shared<FakeAppShell>();
  ASSERT_TRUE(open_gallery_window(app, "https://a.example/"));
  app->close_window("gallery");
  app->fail_builds("cannot create the web view");
  on_tray_menu_event(app, "gallery");
  EXPECT_FALSE(app->window("gallery"));
  app->fail_builds(std::nullopt);
  on_tray_menu_event(app, "gallery");
  EXPECT_TRUE(app->window("gallery"));
  // Three specs: the first open, the failed rebuild and the retry. A failed build leaves no window
  // behind, so the next "gallery" tries to build again.
  EXPECT_EQ(app->built_specs().size(), 3u);
}

}  // namespace
}  // namespace albumeer::shell

#include <build_settings.h>
#include <gtest/gtest.h>

#include "shell/gallery_window.h"
#include "shell/last_server_url.h"
#include "shell/tray.h"
#include "support/fake_app_shell.h"

namespace albumeer::shell {
namespace {

// With no usable address (none stored yet, or the value spoiled by a failed holder) the tray
// builds the gallery at the built-in origin, and the store of an accepted address is skipped
// without failing the call.
TEST(UnusableServerUrl, TheTrayFallsBackToTheDefaultOrigin) {
  auto app = std::make_shared<testing::FakeAppShell>();
  EXPECT_EQ(LAST_SERVER_URL().copy(), std::nullopt);
  on_tray_menu_event(app, "gallery");
  ASSERT_EQ(app->built_specs().size(), 1u);
  EXPECT_EQ(app->built_specs()[0].url.value, std::string(build::DEFAULT_SERVER_ORIGIN) + "/");

  LAST_SERVER_URL().poison();
  app->close_window("gallery");
  EXPECT_TRUE(open_gallery_window(app, "https://other.example/"));
  app->close_window("gallery");
  on_tray_menu_event(app, "gallery");
  ASSERT_EQ(app->built_specs().size(), 3u);
  EXPECT_EQ(app->built_specs()[2].url.value, std::string(build::DEFAULT_SERVER_ORIGIN) + "/");
}

}  // namespace
}  // namespace albumeer::shell

/*
 * Checks the application context built from the built-in constants: configuration, the single main
 * window, the identity parsed from the version, and the access checker's sizes.
 * build_app_context_from takes the constant texts, an asset table and an icon loader, so tests can
 * pass bad texts or a failing loader. Bad texts throw std::runtime_error, while a missing icon
 * only leaves the default window icon empty.
 */
#include "context/build_app_context.h"

#include <gtest/gtest.h>

#include "support/developer_log.h"

namespace albumeer::context {
namespace {

// Icon loader that always fails, so the no-icon path can be tested without reading any resource.
std::expected<appshell::Image, std::string> no_icon(int, int) {
  return std::unexpected("no icon here");
}

// Built from the real constants with an empty asset table. The empty optionals show that no tray
// icon, content security policy or extra page scripts are set, while the default window icon loads
// at 32 by 32.
TEST(BuildAppContext, ConfigurationValues) {
  const AppContext context = build_app_context(AssetTable{});
  const AppConfig& config = context.config;
  EXPECT_EQ(config.product_name, "Albumeer Beta");
  EXPECT_EQ(config.version_text, "0.3.4-beta.5");
  EXPECT_EQ(config.identifier, "com.lumaret.desktop.beta");
  EXPECT_TRUE(config.identifier.ends_with(".beta"));
  EXPECT_FALSE(config.tray_icon.has_value());
  ASSERT_TRUE(config.build.dev_server_url.has_value());
  EXPECT_EQ(config.build.dev_server_url->href(), "http://localhost:1420/");
  EXPECT_EQ(config.build.frontend_dir, "../dist");
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.ico"}));
  EXPECT_EQ(config.webview_install_mode.kind, WebviewInstallMode::Kind::download_bootstrapper);
  EXPECT_TRUE(config.webview_install_mode.silent);
  EXPECT_FALSE(config.security.content_security_policy.has_value());
  EXPECT_FALSE(config.security.dev_content_security_policy.has_value());
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.page_isolation.has_value());
  EXPECT_TRUE(config.security.extra_headers.empty());
  EXPECT_FALSE(config.security.inline_permissions.has_value());

  EXPECT_FALSE(context.app_icon_data.has_value());
  EXPECT_FALSE(context.tray_icon_image.has_value());
  EXPECT_FALSE(context.extra_page_scripts.has_value());
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  // Ten manifests and 96 allowed entries; changing the built-in permissions changes these counts.
  EXPECT_EQ(context.access_checker.manifests.size(), 10u);
  EXPECT_EQ(context.access_checker.table.allowed.size(), 96u);
}

// Exactly one window spec is built, labelled main and loaded from the app path index.html.
TEST(BuildAppContext, MainWindowSpec) {
  const AppContext context = build_app_context(AssetTable{});
  ASSERT_EQ(context.config.windows.size(), 1u);
  const WindowSpec& w = context.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url.kind, WindowUrl::Kind::app_path);
  EXPECT_EQ(w.url.value, "index.html");
  EXPECT_EQ(w.title, "Albumeer");
  EXPECT_EQ(w.width, 420.0);
  EXPECT_EQ(w.height, 360.0);
  // The fixed-size, hidden, centred window.
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.maximizable);
  EXPECT_TRUE(w.minimizable);
  EXPECT_TRUE(w.closable);
  EXPECT_TRUE(w.decorations);
  EXPECT_TRUE(w.shadow);
  EXPECT_TRUE(w.focus);
  EXPECT_TRUE(w.focusable);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_TRUE(w.allow_link_preview);
  EXPECT_TRUE(w.general_autofill_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.use_https_scheme);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.data_directory.has_value());
  // Every flag in this group must be off and every optional below must be unset, so any new
  // default appears as a failure.
  EXPECT_FALSE(w.fullscreen || w.transparent || w.maximized || w.always_on_bottom ||
               w.always_on_top || w.visible_on_all_workspaces || w.content_protected ||
               w.skip_taskbar || w.no_redirection_bitmap || w.hidden_title ||
               w.accept_first_mouse || w.browser_extensions_enabled || w.javascript_disabled ||
               w.disable_input_accessory_view || w.limit_navigations_to_app_bound_domains);
  EXPECT_FALSE(w.user_agent || w.x || w.y || w.min_width || w.min_height || w.max_width ||
               w.max_height || w.prevent_overflow || w.window_classname || w.theme ||
               w.traffic_light_position || w.tabbing_identifier || w.additional_browser_args ||
               w.window_effects || w.parent || w.proxy_url || w.devtools || w.background_color ||
               w.background_throttling || w.data_store_identifier || w.activity_name ||
               w.created_by_activity_name || w.requested_by_scene_identifier);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::visible);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::default_style);
}

TEST(BuildAppContext, Identity) {
  const AppIdentity identity = build_app_context(AssetTable{}).identity;
  EXPECT_EQ(identity.product_name, "Albumeer Beta");
  EXPECT_EQ(identity.version.major, 0u);
  EXPECT_EQ(identity.version.minor, 3u);
  EXPECT_EQ(identity.version.patch, 4u);
  EXPECT_EQ(identity.version.pre_release, "beta.5");
  EXPECT_EQ(identity.version.build, "");
  EXPECT_EQ(identity.version.to_string(), "0.3.4-beta.5");
  // Semantic version order puts a pre-release below its release and beta.5 above beta.4.
  EXPECT_LT(identity.version, semver::SemanticVersion::parse("0.3.4").value());
  EXPECT_GT(identity.version, semver::SemanticVersion::parse("0.3.4-beta.4").value());
  EXPECT_EQ(identity.authors, "Albumeer");
  EXPECT_EQ(identity.description, "Albumeer Windows gallery client");
  EXPECT_EQ(identity.package_name, "lumaret-desktop");
}

// Each row breaks one of the three texts: the version, the dev server URL or the label pattern.
// Every row must throw with a non-empty message instead of returning a context.
TEST(BuildAppContext, BadBuiltInTextsAreFatal) {
  struct Case {
    BuiltInTexts texts;
    const char* why;
  };
  const Case cases[] = {
      {{"0.3", DEV_SERVER_URL, "main"}, "two version numbers"},
      {{"v0.3.4", DEV_SERVER_URL, "main"}, "leading v"},
      {{APP_VERSION, "http://[::1", "main"}, "bad dev server url"},
      {{APP_VERSION, "not a url", "main"}, "relative dev server url"},
      {{APP_VERSION, DEV_SERVER_URL, "[main"}, "bad label pattern"},
  };
  for (const Case& c : cases) {
    try {
      build_app_context_from(c.texts, AssetTable{}, no_icon);
      ADD_FAILURE() << c.why << ": no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STRNE(e.what(), "") << c.why;
    }
  }
}

// Runs once with the developer log unset and once set. The loader's error reaches stderr only in
// the second run, and both runs still build the one window.
TEST(BuildAppContext, MissingIconIsNotFatal) {
  // The warning reaches standard error only when a developer asks for the log.
  for (const char* developer : {static_cast<const char*>(nullptr), "albumeer"}) {
    const albumeer::testing::DeveloperLog log(developer);
    ::testing::internal::CaptureStderr();
    const AppContext context = build_app_context_from(
        BuiltInTexts{APP_VERSION, DEV_SERVER_URL, "main"}, AssetTable{}, no_icon);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(context.default_window_icon.has_value());
    EXPECT_EQ(err.find("no icon here") != std::string::npos, developer != nullptr) << err;
    EXPECT_EQ(context.config.windows.size(), 1u);
  }
}

}  // namespace
}  // namespace albumeer::context

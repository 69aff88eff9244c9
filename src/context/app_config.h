#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context/window_spec.h"
#include "url/parsed_url.h"

namespace albumeer::context {

// A test-only build of the context puts an unusable address here.
#ifdef ALBUMEER_TEST_DEV_SERVER_URL
inline constexpr char DEV_SERVER_URL[] = ALBUMEER_TEST_DEV_SERVER_URL;
#else
inline constexpr char DEV_SERVER_URL[] = "http://localhost:1420/";
#endif
inline constexpr char FRONTEND_DIR[] = "../dist";

// Packaging's icon files, in order; the running program takes its icon from the embedded
// icon group instead.
inline constexpr const char* BUNDLE_ICON_FILES[] = {"icons/32x32.png", "icons/128x128.png",
                                                    "icons/128x128@2x.png", "icons/icon.ico"};

// No policy, no freezing script, no isolation, no extra headers: pages are served as built.
struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  std::optional<std::string> page_isolation;
  std::vector<std::pair<std::string, std::string>> extra_headers;
  std::optional<std::vector<std::string>> inline_permissions;
};

// Not used by this program (no tray icon comes from the configuration).
struct TrayIconSettings {
  std::string icon_path;
  std::optional<std::string> tooltip;
};

// Used only when the program is built; at run time the page comes from the AssetTable.
// build_app_context parses DEV_SERVER_URL into it; a default-made one has no address, so that
// making one can never fail.
struct BuildSettings {
  std::optional<url::ParsedUrl> dev_server_url;
  std::string frontend_dir = FRONTEND_DIR;
};

// How packaging installs the web-view runtime: download its bootstrapper and run it silently.
// Not the fixed-runtime mode, so no runtime folder is set at run time.
struct WebviewInstallMode {
  enum class Kind {
    download_bootstrapper,
    embed_bootstrapper,
    offline_installer,
    fixed_runtime,
    skip
  };
  Kind kind = Kind::download_bootstrapper;
  bool silent = true;
};
inline constexpr WebviewInstallMode WEBVIEW_INSTALL_MODE{
    WebviewInstallMode::Kind::download_bootstrapper, true};

struct AppConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version_text;
  std::string identifier;
  std::vector<WindowSpec> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  BuildSettings build;
  std::vector<std::string> bundle_icons;
  WebviewInstallMode webview_install_mode;
};

}  // namespace albumeer::context

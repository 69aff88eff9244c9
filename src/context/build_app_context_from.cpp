/*
 * Assembles the AppContext from compiled-in constants and the three given texts: the config with
 * its main window, the window icon, an identity with the parsed version, and an access checker
 * over the built-in manifests and the main-window permission table. The dev-server URL, the
 * version and the label pattern are parsed in that order. The first that fails throws
 * std::runtime_error with its parse error, before any later one is read.
 */
#include <stdexcept>

#include "context/build_app_context.h"
#include "context/permission_manifests.h"
#include "context/permission_table.h"

namespace albumeer::context {

AppContext build_app_context_from(const BuiltInTexts& texts, AssetTable assets,
                                  const IconLoader& load_icon) {
  AppConfig config;
  config.product_name = PRODUCT_NAME;
  // The raw text is stored here unchecked; it is parsed into the identity further down.
  config.version_text = std::string(texts.app_version);
  config.identifier = APP_IDENTIFIER;

  WindowSpec main_window = make_main_window_spec();

  auto dev_server_url = url::ParsedUrl::parse(texts.dev_server_url);
  if (!dev_server_url) throw std::runtime_error(dev_server_url.error());
  config.build = BuildSettings{std::move(*dev_server_url), FRONTEND_DIR};

  config.security = SecuritySettings{};
  config.tray_icon = std::nullopt;
  config.bundle_icons.assign(std::begin(BUNDLE_ICON_FILES), std::end(BUNDLE_ICON_FILES));
  config.webview_install_mode = WEBVIEW_INSTALL_MODE;
  config.windows.push_back(std::move(main_window));

  // Loaded before the version parse, so the icon loader runs even when a bad version throws
  // afterwards.
  std::optional<appshell::Image> icon = load_default_window_icon(load_icon);

  auto version = semver::SemanticVersion::parse(texts.app_version);
  if (!version) throw std::runtime_error(version.error());
  AppIdentity identity{PRODUCT_NAME, std::move(*version), PACKAGE_AUTHORS, PACKAGE_DESCRIPTION,
                       PACKAGE_NAME};

  PermissionManifests manifests = make_permission_manifests();
  auto table = make_permission_table(texts.window_pattern);
  if (!table) throw std::runtime_error(table.error());

  // The asset table is moved in only here, once every parse has succeeded. The last three members
  // start empty.
  return AppContext{std::move(config),
                    std::move(assets),
                    std::move(icon),
                    std::move(identity),
                    new_access_checker(std::move(manifests), std::move(*table)),
                    std::nullopt,
                    std::nullopt,
                    std::nullopt};
}

}  // namespace albumeer::context

/*
 * Fixed identity texts of the program and the AppIdentity record that carries them, with the
 * version held as a SemanticVersion. APP_VERSION comes from the build settings unless a test build
 * sets ALBUMEER_TEST_APP_VERSION.
 */
#pragma once

#include <string>

#include "build_settings.h"
#include "semver/semantic_version.h"

namespace albumeer::context {

inline constexpr char PRODUCT_NAME[] = "Albumeer Beta";
// A test-only build of the context puts an unusable version here.
#ifdef ALBUMEER_TEST_APP_VERSION
inline constexpr char APP_VERSION[] = ALBUMEER_TEST_APP_VERSION;
#else
inline constexpr auto& APP_VERSION = build::APP_VERSION;
#endif
inline constexpr char APP_IDENTIFIER[] = "com.lumaret.desktop.beta";
inline constexpr char PACKAGE_AUTHORS[] = "Albumeer";
inline constexpr char PACKAGE_DESCRIPTION[] = "Albumeer Windows gallery client";
inline constexpr char PACKAGE_NAME[] = "lumaret-desktop";

struct AppIdentity {
  std::string product_name;
  semver::SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace albumeer::context

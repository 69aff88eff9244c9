#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "updater/updater_options.h"

namespace albumeer::updater {

inline constexpr std::chrono::seconds INSTALLER_DOWNLOAD_TIMEOUT{300};
inline constexpr std::uint64_t MAX_INSTALLER_BYTES = 209'715'200;

inline constexpr char ERR_INVALID_UPDATE_URL[] = "invalid update url";
inline constexpr char ERR_HTTPS_ONLY_UPDATE_URL[] = "only https update urls are allowed";
inline constexpr char ERR_INSTALLER_TOO_LARGE[] = "installer is too large";

// The standard reason phrase of a status code; "<unknown status code>" when it has none.
std::string_view reason_phrase(int status);

// "download failed: " with the three-digit status, a blank and its reason phrase.
std::string download_failed_text(int status);

struct DownloadedInstaller {
  net::BodyBytes bytes;
  // The SHA-256 of `bytes` in lower-case hexadecimal, taken while they arrived.
  std::string sha256;
};

// One https GET of `url_text` under INSTALLER_DOWNLOAD_TIMEOUT: the body when the status is
// 2xx and the body is at most MAX_INSTALLER_BYTES, else the error text.
std::expected<DownloadedInstaller, std::string> download_installer(std::string_view url_text,
                                                                   const UpdaterOptions& options);

}  // namespace albumeer::updater

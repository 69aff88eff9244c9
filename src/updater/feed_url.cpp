/*
 * Builds update feed addresses. The identifier's suffix picks the stable or beta feed. A copy can
 * carry the current Unix time as a query parameter, so each request uses a distinct address.
 */
#include "updater/feed_url.h"

#include "build_settings.h"

namespace albumeer::updater {

std::string update_feed_url() {
  return "https://" + std::string(build::UPDATE_DOWNLOAD_HOST) + std::string(UPDATE_FEED_PATH);
}

std::string update_feed_url_beta() { return update_feed_url() + std::string(BETA_CHANNEL_QUERY); }

std::string select_update_feed_url(std::string_view identifier) {
  return identifier.ends_with(BETA_IDENTIFIER_SUFFIX) ? update_feed_url_beta() : update_feed_url();
}

std::uint64_t unix_time_seconds(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  // A clock before 1970 yields 0, instead of a negative count turning into a huge unsigned value.
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

std::string with_cache_buster(std::string_view address, std::chrono::system_clock::time_point now) {
  std::string out(address);
  out += address.find('?') != std::string_view::npos ? '&' : '?';
  out += CACHE_BUSTER_PARAM;
  out += '=';
  out += std::to_string(unix_time_seconds(now));
  return out;
}

std::string with_cache_buster(std::string_view address) {
  return with_cache_buster(address, std::chrono::system_clock::now());
}

}  // namespace albumeer::updater

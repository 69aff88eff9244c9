#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace albumeer::updater {

inline constexpr std::string_view UPDATE_FEED_PATH = "/m/albumeer/windows";
inline constexpr std::string_view BETA_CHANNEL_QUERY = "?channel=beta";
inline constexpr std::string_view BETA_IDENTIFIER_SUFFIX = ".beta";
inline constexpr std::string_view CACHE_BUSTER_PARAM = "t";

// "https://" UPDATE_DOWNLOAD_HOST "/m/albumeer/windows", and the same with "?channel=beta".
std::string update_feed_url();
std::string update_feed_url_beta();

// The beta feed when the identifier's last bytes are exactly ".beta", else the stable one.
std::string select_update_feed_url(std::string_view identifier);

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 for an earlier clock.
std::uint64_t unix_time_seconds(std::chrono::system_clock::time_point now);

// The address with "?t=SECONDS" appended, or "&t=SECONDS" when it already holds a "?". Reads
// the wall clock once.
std::string with_cache_buster(std::string_view address);
std::string with_cache_buster(std::string_view address, std::chrono::system_clock::time_point now);

}  // namespace albumeer::updater

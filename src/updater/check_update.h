#pragma once

#include <chrono>

#include "appshell/command_call.h"
#include "updater/updater_options.h"

namespace albumeer::updater {

inline constexpr std::chrono::seconds UPDATE_CHECK_TIMEOUT{10};
// The largest feed body read; a larger one is answered like a body that cannot be read.
inline constexpr std::uint64_t MAX_FEED_BYTES = 1024 * 1024;

inline constexpr char ERR_INVALID_SERVER_URL[] = "invalid server url";

// Command body of "check_update": replies null, an UpdateInfo object or an error text.
void check_update(appshell::CommandCall& call);
// The same with test settings for its client.
void check_update_with(appshell::CommandCall& call, const UpdaterOptions& options);

}  // namespace albumeer::updater

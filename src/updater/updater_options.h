#pragma once

#include <functional>

#include "net/http_client.h"

namespace albumeer::updater {

// What tests change about the update commands. The program passes none: its clients use
// the system's roots and the commands' own time-outs.
struct UpdaterOptions {
  // Sees, and may change, the options of each client a command builds.
  std::function<void(net::HttpClientOptions&)> adjust_client;
};

}  // namespace albumeer::updater

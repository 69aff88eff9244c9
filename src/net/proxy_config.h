#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sys/proxy_settings.h"

namespace albumeer::net {

// The proxies one client uses. An empty proxy means direct.
struct ProxyConfig {
  std::string http;
  std::string https;
  std::string no_proxy;  // ","-separated hosts and ranges that go direct

  const std::string& for_scheme(std::string_view scheme) const {
    return scheme == "http" ? http : https;
  }
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// REQUEST_METHOD set: direct. Otherwise HTTP_PROXY, HTTPS_PROXY and NO_PROXY (each upper
// case before lower case), then the system store fills what the environment left empty,
// then ALL_PROXY fills a proxy that is still missing.
ProxyConfig choose_proxies(const EnvLookup& env,
                           const std::optional<sys::InternetProxySettings>& system);

// The same from the process environment and this platform's store.
ProxyConfig current_proxy_config();

}  // namespace albumeer::net

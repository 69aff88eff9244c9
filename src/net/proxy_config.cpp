/*
 * Works out the HTTP, HTTPS and no-proxy settings for one client from an environment lookup and an
 * optional system proxy store. choose_proxies takes the lookup as a function, so callers can pass
 * a fixed table; current_proxy_config passes the process environment and the platform store.
 * Environment values win over the store, and ALL_PROXY only fills a proxy that both left empty.
 */
#include "net/proxy_config.h"

#include <cstdlib>

namespace albumeer::net {
namespace {

// The upper-case name when it is set, else the lower-case one; empty counts as none.
std::string env_pair(const EnvLookup& env, const char* upper, const char* lower) {
  auto value = env(upper);
  if (!value) value = env(lower);
  return value.value_or("");
}

// ";"-separated entries joined with ",", every "*." removed.
std::string override_to_no_proxy(const std::string& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Each "*." pair is skipped, so "*.a.test;b" becomes "a.test,b".
    if (list[i] == '*' && i + 1 < list.size() && list[i + 1] == '.') {
      ++i;
      continue;
    }
    out += list[i] == ';' ? ',' : list[i];
  }
  return out;
}

}  // namespace

ProxyConfig choose_proxies(const EnvLookup& env,
                           const std::optional<sys::InternetProxySettings>& system) {
  ProxyConfig config;
  // Any value, even an empty one, counts as set, and then every field stays empty.
  if (env("REQUEST_METHOD")) return config;
  config.http = env_pair(env, "HTTP_PROXY", "http_proxy");
  config.https = env_pair(env, "HTTPS_PROXY", "https_proxy");
  config.no_proxy = env_pair(env, "NO_PROXY", "no_proxy");
  if (system) {
    // The store has one server, so it fills both HTTP and HTTPS.
    if (config.http.empty()) config.http = system->server;
    if (config.https.empty()) config.https = system->server;
    if (config.no_proxy.empty()) config.no_proxy = override_to_no_proxy(system->override_list);
  }
  const auto all = env_pair(env, "ALL_PROXY", "all_proxy");
  if (config.http.empty()) config.http = all;
  if (config.https.empty()) config.https = all;
  return config;
}

ProxyConfig current_proxy_config() {
  return choose_proxies(
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // Only an unset variable is nullopt; a variable set to "" still stops env_pair from
        // reading the lower-case name.
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      sys::internet_proxy_settings());
}

}  // namespace albumeer::net

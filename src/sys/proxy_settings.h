#pragma once

#include <optional>
#include <string>

namespace albumeer::sys {

// The current user's system-wide proxy settings, where the platform has such a store.
struct InternetProxySettings {
  std::string server;         // one proxy for http and https
  std::string override_list;  // hosts that go direct, as the store writes them
};

// None here: this platform has no such store; the environment is the only source.
//
// On Windows: the values under the key
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings, when ProxyEnable
// is present and not 0: ProxyServer as `server` and ProxyOverride as `override_list` (";"-separated
// as stored; the HTTP client joins the entries with "," and removes every "*.").
std::optional<InternetProxySettings> internet_proxy_settings();

}  // namespace albumeer::sys

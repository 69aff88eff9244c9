/*
 * Checks choose_proxies against a table of cases, each giving environment variables, optional
 * system store settings and the expected http, https and no_proxy values. The environment reaches
 * choose_proxies as a lookup built from the case's map, so an absent name reads as nullopt while a
 * name set to "" is present.
 */
#include "net/proxy_config.h"

#include <gtest/gtest.h>

#include <map>

namespace albumeer::net {
namespace {

struct Case {
  const char* name;
  std::map<std::string, std::string> env;
  std::optional<sys::InternetProxySettings> system;
  ProxyConfig expected;
};

TEST(ChooseProxies, SourcesInOrder) {
  // Both proxies fall back to this one address. The cases show its bypass list arriving as
  // "corp.example,<local>,intra": the leading "*." is dropped and semicolons become commas.
  const sys::InternetProxySettings store{"store:8080", "*.corp.example;<local>;intra"};
  // Read together, the cases give the order. Any REQUEST_METHOD, even an empty one, clears
  // everything. After that come upper-case variables, then lower-case ones, then the store, then
  // ALL_PROXY before all_proxy; each source fills only fields still empty, and an empty value
  // counts as unset.
  const Case cases[] = {
      {"nothing", {}, std::nullopt, {}},
      {"request method wins", {{"REQUEST_METHOD", ""}, {"HTTPS_PROXY", "a:1"}}, store, {}},
      {"upper before lower",
       {{"HTTPS_PROXY", "upper:1"}, {"https_proxy", "lower:1"}, {"http_proxy", "h:1"}},
       std::nullopt,
       {"h:1", "upper:1", ""}},
      {"lower alone",
       {{"https_proxy", "lower:1"}, {"no_proxy", "x"}},
       std::nullopt,
       {"", "lower:1", "x"}},
      {"store fills the gaps",
       {{"HTTPS_PROXY", "env:1"}},
       store,
       {"store:8080", "env:1", "corp.example,<local>,intra"}},
      {"empty counts as none",
       {{"HTTPS_PROXY", ""}},
       store,
       {"store:8080", "store:8080", "corp.example,<local>,intra"}},
      {"all proxy only fills what is missing",
       {{"HTTPS_PROXY", "env:1"}, {"ALL_PROXY", "all:1"}, {"all_proxy", "x:1"}},
       std::nullopt,
       {"all:1", "env:1", ""}},
      {"all proxy after the store",
       {{"all_proxy", "all:1"}},
       store,
       {"store:8080", "store:8080", "corp.example,<local>,intra"}},
  };
  for (const auto& c : cases) {
    const auto env = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    const auto got = choose_proxies(env, c.system);
    EXPECT_EQ(got.http, c.expected.http) << c.name;
    EXPECT_EQ(got.https, c.expected.https) << c.name;
    EXPECT_EQ(got.no_proxy, c.expected.no_proxy) << c.name;
  }
}

}  // namespace
}  // namespace albumeer::net

#include "context/access_checker.h"

#include <algorithm>

#include "appshell/local_origin.h"
#include "url/parsed_url.h"

namespace albumeer::context {

AccessChecker new_access_checker(PermissionManifests manifests, PermissionTable table) {
  // No command scopes exist, so there are no scope caches to prepare.
  return AccessChecker{std::move(manifests), std::move(table)};
}

namespace {

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const LabelPattern& p) { return p.matches(label); });
}

bool origin_admits(const PermissionGrant& grant, const CallerOrigin& caller) {
  if (grant.origin == OriginKind::local || caller.kind == OriginKind::local) {
    return grant.origin == OriginKind::local && caller.kind == OriginKind::local;
  }
  return grant.remote_url_pattern == caller.page_url;
}

}  // namespace

std::optional<std::vector<PermissionGrant>> check_command_access(const AccessChecker& checker,
                                                                 std::string_view identifier,
                                                                 std::string_view window_label,
                                                                 std::string_view webview_label,
                                                                 const CallerOrigin& caller) {
  auto entry = checker.table.allowed.find(identifier);
  if (entry == checker.table.allowed.end()) return std::nullopt;
  std::vector<PermissionGrant> kept;
  for (const PermissionGrant& grant : entry->second) {
    if (!origin_admits(grant, caller)) continue;
    if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label)) {
      kept.push_back(grant);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

bool is_local_page(std::string_view page_url, std::span<const std::string> custom_schemes) {
  auto page = url::ParsedUrl::parse(page_url);
  if (!page) return false;
  // The local origin is a scheme that only this process serves. An https page on the same
  // host name is some server on the machine, not ours, so it is compared like any other.
  const std::string_view local_scheme = appshell::LOCAL_SCHEME;
  const std::string_view local_host = appshell::LOCAL_HOST;

  if (page->scheme() == local_scheme && page->host() == local_host) return true;

  // The base page address is the local origin itself: this admits nothing the step above
  // refused, and is kept so the rule reads as one.
  const std::string_view href = page->href();
  if (href.starts_with(appshell::LOCAL_ORIGIN) &&
      href.substr(appshell::LOCAL_ORIGIN.size()).starts_with('/')) {
    return true;
  }

  constexpr std::string_view suffix = ".localhost";
  const std::string_view host = page->host();
  if (page->scheme() == local_scheme && host.size() >= 10 && host.ends_with(suffix)) {
    const std::string_view name = host.substr(0, host.size() - suffix.size());
    if (std::find(custom_schemes.begin(), custom_schemes.end(), name) != custom_schemes.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace albumeer::context

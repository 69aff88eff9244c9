#include "context/permission_manifests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "context/permission_table.h"

namespace albumeer::context {
namespace {

TEST(PermissionManifests, KeysInByteOrder) {
  const PermissionManifests manifests = make_permission_manifests();
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : manifests) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray",
                                            "core:webview", "core:window"}));
}

TEST(PermissionManifests, CoreGathersTheNineGroupDefaultSets) {
  const PermissionManifests manifests = make_permission_manifests();
  const PermissionManifest& core = manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.permission_sets.empty());
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_EQ(core.default_set->members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(PermissionManifests, GroupSizesAndDefaultSets) {
  struct Expect {
    const char* key;
    std::size_t commands;
    std::size_t in_default;
  };
  const Expect table[] = {{"core:app", 16, 8},   {"core:event", 4, 4},    {"core:image", 5, 5},
                          {"core:menu", 22, 22}, {"core:path", 8, 8},     {"core:resources", 1, 1},
                          {"core:tray", 12, 12}, {"core:webview", 18, 4}, {"core:window", 79, 28}};
  const PermissionManifests manifests = make_permission_manifests();
  std::size_t total = 0;
  for (const Expect& e : table) {
    SCOPED_TRACE(e.key);
    const PermissionManifest& m = manifests.at(e.key);
    EXPECT_EQ(m.permissions.size(), 2 * e.commands);
    EXPECT_TRUE(m.permission_sets.empty());
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->id, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->members.size(), e.in_default);
    for (const std::string& member : m.default_set->members) {
      EXPECT_TRUE(member.starts_with("allow-")) << member;
      EXPECT_TRUE(m.permissions.contains(member)) << member;
    }
    total += m.permissions.size();
  }
  EXPECT_EQ(total, 330u);
  EXPECT_EQ(manifests.at("core").default_set->id, "default");
  EXPECT_EQ(manifests.at("core").default_set->description, "");
}

TEST(PermissionManifests, PermissionsFollowTheNamingRule) {
  for (const auto& [key, manifest] : make_permission_manifests()) {
    std::set<std::string> commands;
    for (const auto& [id, permission] : manifest.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(id, permission.id);
      const bool allow = id.starts_with("allow-");
      const auto& named = allow ? permission.allowed_commands : permission.denied_commands;
      const auto& other = allow ? permission.denied_commands : permission.allowed_commands;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      EXPECT_EQ(id, allow ? allow_permission_id(named[0]) : deny_permission_id(named[0]));
      EXPECT_EQ(named[0].find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos);
      EXPECT_EQ(id.find(':'), std::string::npos);
      commands.insert(named[0]);
    }
    // Each command has exactly its pair.
    EXPECT_EQ(commands.size() * 2, manifest.permissions.size()) << key;
  }
  EXPECT_EQ(deny_permission_id("set_focus"), "deny-set-focus");
  const PermissionManifests manifests = make_permission_manifests();
  const auto& focus = manifests.at("core:window").permissions.at("deny-set-focus");
  EXPECT_EQ(focus.denied_commands, std::vector<std::string>{"set_focus"});
}

TEST(PermissionManifests, DefaultSetOrderIsStored) {
  const PermissionManifests manifests = make_permission_manifests();
  const auto& path = manifests.at("core:path").default_set->members;
  EXPECT_EQ(path[0], "allow-resolve-directory");
  EXPECT_EQ(path[1], "allow-resolve");
  const auto& app = manifests.at("core:app").default_set->members;
  EXPECT_EQ(app[2], allow_permission_id(SHELL_VERSION_COMMAND));
  const auto& window = manifests.at("core:window").default_set->members;
  for (const char* left_out : {"allow-center", "allow-hide", "allow-set-focus", "allow-show"}) {
    EXPECT_EQ(std::count(window.begin(), window.end(), left_out), 0) << left_out;
  }
}

// Expands the "core" default set down to permissions, adds the four window permissions and
// turns each allowed command into an identifier.
std::set<std::string> derive_allowed(const PermissionManifests& manifests) {
  std::set<std::string> out;
  std::vector<std::pair<std::string, std::string>> pending;  // manifest key, member
  for (const std::string& m : manifests.at("core").default_set->members) {
    pending.emplace_back("core", m);
  }
  for (const char* extra : {"allow-center", "allow-hide", "allow-set-focus", "allow-show"}) {
    pending.emplace_back("core:window", extra);
  }
  while (!pending.empty()) {
    auto [owner, member] = pending.back();
    pending.pop_back();
    const auto colon = member.rfind(':');
    if (colon != std::string::npos) {
      const std::string key = member.substr(0, colon);
      const std::string id = member.substr(colon + 1);
      const PermissionManifest& m = manifests.at(key);
      const PermissionSet& set = id == "default" ? *m.default_set : m.permission_sets.at(id);
      for (const std::string& inner : set.members) pending.emplace_back(key, inner);
      continue;
    }
    const PermissionManifest& m = manifests.at(owner);
    if (auto set = m.permission_sets.find(member); set != m.permission_sets.end()) {
      for (const std::string& inner : set->second.members) pending.emplace_back(owner, inner);
      continue;
    }
    const CommandPermission& permission = m.permissions.at(member);
    EXPECT_TRUE(permission.denied_commands.empty()) << member;
    const std::string group = owner.substr(std::string("core:").size());
    for (const std::string& command : permission.allowed_commands) {
      out.insert("plugin:" + group + "|" + command);
    }
  }
  return out;
}

TEST(PermissionTable, FollowsFromTheManifests) {
  const std::set<std::string> derived = derive_allowed(make_permission_manifests());
  const auto& listed = main_window_allowed_commands();
  EXPECT_EQ(derived.size(), 96u);
  EXPECT_EQ(std::vector<std::string>(derived.begin(), derived.end()), listed);

  auto table = make_permission_table();
  ASSERT_TRUE(table.has_value());
  std::vector<std::string> keys;
  for (const auto& [key, grants] : table->allowed) keys.push_back(key);
  EXPECT_EQ(keys, listed);
}

TEST(PermissionTable, EveryGrantIsMainWindowLocalOnly) {
  auto table = make_permission_table();
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(table->denied.empty());
  EXPECT_TRUE(table->command_scopes.empty());
  EXPECT_TRUE(table->global_scopes.empty());
  EXPECT_FALSE(table->has_app_manifest);
  std::map<std::string, int> per_group;
  for (const auto& [key, grants] : table->allowed) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const PermissionGrant& grant = grants[0];
    ASSERT_EQ(grant.windows.size(), 1u);
    EXPECT_EQ(grant.windows[0].text(), "main");
    EXPECT_TRUE(grant.webviews.empty());
    EXPECT_EQ(grant.origin, OriginKind::local);
    EXPECT_FALSE(grant.scope_id.has_value());
    ++per_group[key.substr(7, key.find('|') - 7)];
  }
  EXPECT_EQ(per_group, (std::map<std::string, int>{{"app", 8},
                                                   {"event", 4},
                                                   {"image", 5},
                                                   {"menu", 22},
                                                   {"path", 8},
                                                   {"resources", 1},
                                                   {"tray", 12},
                                                   {"webview", 4},
                                                   {"window", 32}}));
}

TEST(PermissionTable, BadPatternFailsToBuild) {
  auto table = make_permission_table("[main");
  ASSERT_FALSE(table.has_value());
  EXPECT_NE(table.error().find("[main"), std::string::npos);
}

}  // namespace
}  // namespace albumeer::context

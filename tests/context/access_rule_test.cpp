/*
 * Exercises the command gate. handle_command_call checks the invoke key first, then the access
 * checker built from the permission manifests and table, and only then hands the call to
 * CommandRoutes: either the program's dispatch or a named built-in group. FakeRoutes records what
 * reaches it and ReplyCapture records the reply. run_call joins the two around a single call, so
 * each test can compare what was routed with what was rejected. The outcome table runs with and
 * without manifests and expects identical results both times.
 */
#include "context/access_rule.h"

#include <gtest/gtest.h>

#include <set>

#include "support/developer_log.h"
#include "support/reply_capture.h"

namespace albumeer::context {
namespace {

// The shared invoke key: run_call passes it as the key handle_command_call expects and, by
// default, as the call's own key.
constexpr char KEY[] = "key-4f1c";
// A page on the local origin. In window main it is the only caller the table lets use window
// commands.
constexpr char LAUNCHER[] = "app://localhost/index.html";
// A remote page. The table expects it to be refused every command except the channel fetch.
constexpr char GALLERY[] = "https://gallery.lumaret.example/albums";

// Builds a fresh checker from the built-in permission table. with_manifests false substitutes an
// empty manifest set. value() throws if the table cannot be built, which fails the calling test.
AccessChecker built_in_checker(bool with_manifests = true) {
  return new_access_checker(with_manifests ? make_permission_manifests() : PermissionManifests{},
                            make_permission_table().value());
}

// Stands in for the shell: the nine groups exist, the window group serves its four commands
// and the channel group its fetch; the program takes its three commands.
struct FakeRoutes {
  std::vector<std::string> seen;  // "dispatch:<name>" or "group:<group>|<command>"

  CommandRoutes routes() {
    CommandRoutes r;
    // Records every dispatch attempt, even refused ones, so 'dispatch:foo' appears for an unknown
    // command. Returning false tells handle_command_call the program does not know the command.
    // For the program's three commands the call is moved out of the reference, and the table
    // expects no reply for them.
    r.dispatch = [this](appshell::CommandCall& call) {
      seen.push_back("dispatch:" + call.command);
      static const std::set<std::string> ours = {"open_gallery", "check_update", "install_update"};
      if (!ours.contains(call.command)) return false;
      appshell::CommandCall taken = std::move(call);
      return true;
    };
    // Answers in three steps: unknown group, known group without the command, or handled. Only
    // handled calls are recorded, so a not-found outcome leaves seen empty.
    r.route_group = [this](std::string_view group, appshell::CommandCall& call) {
      static const std::set<std::string, std::less<>> groups = {
          "app",       "event", "image",   "menu",   "path",
          "resources", "tray",  "webview", "window", "channel"};
      if (!groups.contains(group)) return GroupOutcome::group_not_found;
      static const std::set<std::string> served = {
          "window|center", "window|show", "window|set_focus", "window|hide", "channel|fetch"};
      if (!served.contains(std::string(group) + "|" + call.command)) {
        return GroupOutcome::command_not_found;
      }
      seen.push_back("group:" + std::string(group) + "|" + call.command);
      return GroupOutcome::handled;
    };
    return r;
  }
};

struct Outcome {
  std::vector<std::string> seen;
  std::optional<appshell::CommandReply> reply;
};

// Sends one call with page as the caller URL and window as both caller labels. Returns what the
// fake routes saw and at most one captured reply. When custom is given those routes are used
// instead, so seen stays empty.
Outcome run_call(const GuardedAccessChecker& checker, std::string page, std::string window,
                 std::string command, std::string key = KEY, CommandRoutes* custom = nullptr) {
  FakeRoutes fake;
  CommandRoutes routes = custom ? *custom : fake.routes();
  testing::ReplyCapture capture;
  appshell::CommandCall call;
  call.command = std::move(command);
  call.caller = {std::move(page), window, window};
  call.invoke_key = std::move(key);
  call.reply = capture.route();
  handle_command_call(std::move(call), checker, KEY, routes);
  auto replies = capture.replies();
  // Each call is expected to end with no reply or exactly one.
  EXPECT_LE(replies.size(), 1u);
  return {fake.seen, replies.empty() ? std::nullopt : std::optional(replies.front())};
}

// A row with a routed entry and no error means allowed and served. 'foo' sets both fields because
// dispatch is tried before the not-found reply is sent.
TEST(AccessRule, OutcomeTable) {
  struct Case {
    const char* page;
    const char* window;
    const char* command;
    const char* routed;  // what the routes saw, or "" for nothing
    const char* error;   // the rejection text, or "" for no reply
  };
  // Shared by the many rows where the window show command is refused.
  const char* not_allowed_show = "Command plugin:window|show not allowed by ACL";
  // Worked case: plugin:app|version from the launcher is granted and reaches the app group, which
  // answers command_not_found, so the reply names only 'version'. 'Plugin:window|show' with a
  // capital P is not taken as a plugin command, so it goes to dispatch and comes back not found.
  const Case cases[] = {
      // The launcher page's own window commands and the program's commands.
      {LAUNCHER, "main", "plugin:window|center", "group:window|center", ""},
      {LAUNCHER, "main", "plugin:window|show", "group:window|show", ""},
      {LAUNCHER, "main", "plugin:window|set_focus", "group:window|set_focus", ""},
      {LAUNCHER, "main", "plugin:window|hide", "group:window|hide", ""},
      {LAUNCHER, "main", "open_gallery", "dispatch:open_gallery", ""},
      {LAUNCHER, "main", "check_update", "dispatch:check_update", ""},
      {LAUNCHER, "main", "install_update", "dispatch:install_update", ""},
      // Granted, but the group does not serve it: the bare command is named.
      {LAUNCHER, "main", "plugin:app|version", "", "Command version not found"},
      // Built-in commands outside the table.
      {LAUNCHER, "main", "plugin:window|close", "",
       "Command plugin:window|close not allowed by ACL"},
      {LAUNCHER, "main", "plugin:app|exit", "", "Command plugin:app|exit not allowed by ACL"},
      {LAUNCHER, "main", "plugin:webview|create_webview_window", "",
       "Command plugin:webview|create_webview_window not allowed by ACL"},
      {LAUNCHER, "main", "foo", "dispatch:foo", "Command foo not found"},
      // Prefix and keys are exact byte strings.
      {LAUNCHER, "main", "Plugin:window|show", "dispatch:Plugin:window|show",
       "Command Plugin:window|show not found"},
      {LAUNCHER, "main", "plugin:Window|show", "", "Command plugin:Window|show not allowed by ACL"},
      {LAUNCHER, "main", "plugin:window", "", "Command plugin:window not allowed by ACL"},
      {LAUNCHER, "main", "plugin:window|show|x", "",
       "Command plugin:window|show|x not allowed by ACL"},
      // The gallery site can call nothing.
      {GALLERY, "gallery", "plugin:window|show", "", not_allowed_show},
      {GALLERY, "gallery", "plugin:window|center", "",
       "Command plugin:window|center not allowed by ACL"},
      {GALLERY, "gallery", "open_gallery", "", "Command open_gallery not allowed by ACL"},
      {GALLERY, "gallery", "check_update", "", "Command check_update not allowed by ACL"},
      {GALLERY, "gallery", "install_update", "", "Command install_update not allowed by ACL"},
      {GALLERY, "main", "plugin:window|show", "", not_allowed_show},
      // A local page in another window: the program's commands only.
      {LAUNCHER, "gallery", "plugin:window|show", "", not_allowed_show},
      {LAUNCHER, "gallery", "open_gallery", "dispatch:open_gallery", ""},
      {LAUNCHER, "Main", "plugin:window|show", "", not_allowed_show},
      // Which pages count as local.
      // A server of the machine under the local origin's host name is not ours.
      {"https://localhost/index.html", "main", "plugin:window|show", "", not_allowed_show},
      {"https://localhost:8443/", "gallery", "install_update", "",
       "Command install_update not allowed by ACL"},
      {"app://localhost:8080/index.html", "main", "plugin:window|show", "group:window|show", ""},
      {"app://other.localhost/index.html", "main", "plugin:window|show", "", not_allowed_show},
      {"app://app.localhost/index.html", "main", "open_gallery", "",
       "Command open_gallery not allowed by ACL"},
      {"http://localhost/index.html", "main", "open_gallery", "",
       "Command open_gallery not allowed by ACL"},
      {"not a url", "main", "open_gallery", "", "Command open_gallery not allowed by ACL"},
      // The channel-data command skips the permission check for every page.
      {GALLERY, "gallery", CHANNEL_FETCH_COMMAND, "group:channel|fetch", ""},
  };
  // The same expectations must hold with the built-in manifests and with an empty manifest set.
  for (bool with_manifests : {true, false}) {
    const GuardedAccessChecker checker(built_in_checker(with_manifests));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.page) + " [" + c.window + "] " + c.command +
                   (with_manifests ? "" : " (no manifests)"));
      const Outcome out = run_call(checker, c.page, c.window, c.command);
      const std::string routed = c.routed;
      // An empty routed field means neither dispatch nor any group may have seen the call.
      if (routed.empty()) {
        EXPECT_TRUE(out.seen.empty());
      } else {
        EXPECT_EQ(out.seen, std::vector<std::string>{routed});
      }
      // The fake routes never reply, so a call that is served must leave the capture empty.
      if (std::string(c.error).empty()) {
        EXPECT_FALSE(out.reply.has_value());
      } else {
        ASSERT_TRUE(out.reply.has_value());
        EXPECT_EQ(out.reply->kind, appshell::CommandReply::Kind::error);
        EXPECT_EQ(out.reply->body, c.error);
      }
    }
  }
}

// A call with any key other than KEY is dropped before routing, for every command. That includes
// the channel fetch, which skips the permission check. The caller gets no reply at all.
TEST(AccessRule, WrongInvokeKeyDropsTheCallSilently) {
  const GuardedAccessChecker checker(built_in_checker());
  // Each developer-log setting states whether it prints. Settings that print must write exactly
  // one line about the drop.
  for (const auto setting : testing::DeveloperLog::SETTINGS) {
    const testing::DeveloperLog log(setting.value);
    for (const char* command :
         {"plugin:window|show", "open_gallery", "foo", CHANNEL_FETCH_COMMAND}) {
      SCOPED_TRACE(std::string(command) + " with " + (setting.value ? setting.value : "(unset)"));
      ::testing::internal::CaptureStderr();
      const Outcome out = run_call(checker, LAUNCHER, "main", command, "guessed-key");
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(out.seen.empty());
      EXPECT_FALSE(out.reply.has_value());
      // Only a developer who asks sees the drop, and never the keys.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), setting.prints ? 1 : 0) << err;
      // Neither the expected key nor the offered key may be written, whatever the setting.
      EXPECT_EQ(err.find(KEY), std::string::npos);
      EXPECT_EQ(err.find("guessed-key"), std::string::npos);
    }
  }
}

// With an empty CommandRoutes, the channel fetch passes the gate but finds no group, and the reply
// names the 'channel' group.
TEST(AccessRule, UnknownGroupIsNamed) {
  const GuardedAccessChecker checker(built_in_checker());
  CommandRoutes no_groups;  // a shell without any built-in group
  const Outcome out = run_call(checker, LAUNCHER, "main", CHANNEL_FETCH_COMMAND, KEY, &no_groups);
  ASSERT_TRUE(out.reply.has_value());
  EXPECT_EQ(out.reply->body, "plugin channel not found");
}

// Calls the checker directly with an already resolved origin. Local in window main gets the window
// show grant as a single entry. A remote origin or the label main2 is refused. open_gallery is
// refused here, although the full call path above dispatches it for the launcher.
TEST(AccessChecker, CheckCommandAccess) {
  const AccessChecker checker = built_in_checker();
  // The local origin carries no URL; the remote one carries the gallery address.
  const CallerOrigin local{OriginKind::local, {}};
  const CallerOrigin remote{OriginKind::remote, GALLERY};
  auto granted = check_command_access(checker, "plugin:window|show", "main", "main", local);
  ASSERT_TRUE(granted.has_value());
  EXPECT_EQ(granted->size(), 1u);
  EXPECT_FALSE(check_command_access(checker, "plugin:window|show", "main", "main", remote));
  EXPECT_FALSE(check_command_access(checker, "plugin:window|show", "main2", "main2", local));
  EXPECT_FALSE(check_command_access(checker, "open_gallery", "main", "main", local));
  // Either label may match.
  EXPECT_TRUE(check_command_access(checker, "plugin:window|show", "main", "other", local));
}

// A custom-scheme host counts as local only when its name is in schemes and the page uses the app
// scheme. Without the list the same host is not local.
TEST(IsLocalPage, RegisteredCustomSchemeHosts) {
  const std::vector<std::string> schemes = {"media"};
  EXPECT_TRUE(is_local_page("app://media.localhost/x", schemes));
  EXPECT_FALSE(is_local_page("app://other.localhost/x", schemes));
  EXPECT_FALSE(is_local_page("http://media.localhost/x", schemes));
  EXPECT_FALSE(is_local_page("app://media.localhost/x"));
}

}  // namespace
}  // namespace albumeer::context

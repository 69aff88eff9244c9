/*
 * Checks route_builtin_group, which takes a group name and a CommandCall, returns a GroupRoute and
 * replies through the call's reply route only for commands it handles. route builds a call whose
 * replies land in a ReplyCapture, then returns the outcome together with the first reply, if any.
 * Windows of the FakeAppShell record the requests they receive.
 */
#include "appshell/builtin_groups.h"

#include <gtest/gtest.h>

#include "support/fake_app_shell.h"
#include "support/reply_capture.h"

namespace albumeer::appshell {
namespace {

struct Routed {
  GroupRoute route;
  std::optional<CommandReply> reply;
};

Routed route(const std::shared_ptr<testing::FakeAppShell>& app, std::string_view group,
             std::string command, nlohmann::json args) {
  testing::ReplyCapture capture;
  CommandCall call;
  call.command = std::move(command);
  call.args = std::move(args);
  call.app = app;
  call.reply = capture.route();
  const auto outcome = route_builtin_group(group, call);
  // reply stays empty when nothing was sent.
  return {outcome,
          capture.replies().empty() ? std::nullopt : std::optional(capture.replies().front())};
}

TEST(BuiltinGroups, TheWindowGroupServesItsFourCommandsForTheLabelledWindow) {
  auto app = std::make_shared<testing::FakeAppShell>();
  auto main = app->add_window("main");
  auto gallery = app->add_window("gallery");
  // Each command succeeds with the body "null" and reaches only the window named by label.
  for (const char* command : {"center", "show", "set_focus", "hide"}) {
    auto routed = route(app, "window", command, {{"label", "main"}});
    EXPECT_EQ(routed.route, GroupRoute::handled);
    ASSERT_TRUE(routed.reply) << command;
    EXPECT_EQ(routed.reply->kind, CommandReply::Kind::success);
    EXPECT_EQ(routed.reply->body, "null");
  }
  EXPECT_EQ(main->requests(), (std::vector<std::string>{"center", "show", "set_focus", "hide"}));
  EXPECT_TRUE(gallery->requests().empty());
}

TEST(BuiltinGroups, WindowCommandErrorsReplyWithText) {
  auto app = std::make_shared<testing::FakeAppShell>();
  // fail_with makes this window's requests fail with the given text, which becomes the reply body.
  app->add_window("main")->fail_with("cannot show");
  auto missing = route(app, "window", "show", nlohmann::json::object());
  ASSERT_TRUE(missing.reply);
  EXPECT_EQ(missing.reply->body,
            "invalid args `label` for command `show`: command show missing required key label");
  // A label that names no window also gives an error reply.
  auto unknown = route(app, "window", "show", {{"label", "nowhere"}});
  ASSERT_TRUE(unknown.reply);
  EXPECT_EQ(unknown.reply->kind, CommandReply::Kind::error);
  auto failing = route(app, "window", "show", {{"label", "main"}});
  ASSERT_TRUE(failing.reply);
  EXPECT_EQ(failing.reply->body, "cannot show");
}

TEST(BuiltinGroups, EverythingElseIsNotFoundWithoutAReply) {
  auto app = std::make_shared<testing::FakeAppShell>();
  auto main = app->add_window("main");
  // Other commands in the window group, a name that differs only in case, and commands in groups
  // other than window all give command_not_found with no reply.
  const std::pair<const char*, const char*> commands_not_found[] = {
      {"window", "close"}, {"window", "set_size"}, {"window", "Show"}, {"window", ""},
      {"app", "version"},  {"event", "listen"},    {"image", "new"},   {"menu", "new"},
      {"path", "join"},    {"resources", "close"}, {"tray", "new"},    {"webview", "webview_size"},
  };
  for (const auto& [group, command] : commands_not_found) {
    auto routed = route(app, group, command, {{"label", "main"}});
    EXPECT_EQ(routed.route, GroupRoute::command_not_found) << group << "|" << command;
    EXPECT_FALSE(routed.reply);
  }
  // Group names must match exactly, so a change of case or an unknown name gives group_not_found.
  for (const char* group : {"Window", "windows", "", "channel", "fs"}) {
    auto routed = route(app, group, "show", {{"label", "main"}});
    EXPECT_EQ(routed.route, GroupRoute::group_not_found) << group;
    EXPECT_FALSE(routed.reply);
  }
  EXPECT_TRUE(main->requests().empty());
}

}  // namespace
}  // namespace albumeer::appshell

/*
 * Checks dispatch_command, which returns whether a command name is known and, for a known one,
 * starts a task that replies later through the call's reply route. make_call ties that route to a
 * ReplyCapture, whose wait returns the reply once it arrives. The tests cover exact-byte name
 * matching, argument errors common to all known commands, and open_gallery's replies. open_gallery
 * runs against a FakeAppShell that records built windows and their requests.
 */
#include "shell/dispatch_command.h"

#include <gtest/gtest.h>

#include "support/fake_app_shell.h"
#include "support/reply_capture.h"

namespace albumeer::shell {
namespace {

using appshell::CommandCall;
using appshell::CommandReply;

CommandCall make_call(std::string command, appshell::CommandArgs args,
                      std::shared_ptr<testing::FakeAppShell> app, testing::ReplyCapture& capture) {
  CommandCall call;
  call.command = std::move(command);
  call.args = std::move(args);
  call.app = std::move(app);
  call.reply = capture.route();
  return call;
}

TEST(DispatchCommand, NamesThatDifferInAnyByteAreNotFoundAndGetNoReply) {
  auto app = std::make_shared<testing::FakeAppShell>();
  // Each name differs from a known one by case, blanks, a trailing newline, truncation, a suffix
  // or a plugin-style prefix.
  for (const char* name :
       {"Open_gallery", "OPEN_GALLERY", "open_gallery ", " open_gallery", "open_galler",
        "open_gallery2", "check_updat", "install_update\n", "", "foo", "plugin:window|show"}) {
    testing::ReplyCapture capture;
    auto call = make_call(name, nlohmann::json{{"url", "https://a.example"}}, app, capture);
    EXPECT_FALSE(dispatch_command(call)) << name;
    // An unknown name leaves the call as it was and its reply route unused; the 20 ms wait checks
    // that no late reply arrives.
    EXPECT_EQ(call.command, name);
    EXPECT_FALSE(call.reply.used()) << name;
    EXPECT_FALSE(capture.wait(std::chrono::milliseconds(20))) << name;
  }
  // No window was built for any of them.
  EXPECT_TRUE(app->built_specs().empty());
}

TEST(DispatchCommand, KnownNamesStartATaskThatReplies) {
  // check_update and install_update are known only when ALBUMEER_HAVE_UPDATER is defined.
  std::vector<std::string> names = {"open_gallery"};
#ifdef ALBUMEER_HAVE_UPDATER
  names.push_back("check_update");
  names.push_back("install_update");
#endif
  auto app = std::make_shared<testing::FakeAppShell>();
  for (const auto& name : names) {
    testing::ReplyCapture capture;
    // Without arguments every body stops at its first argument, before any work.
    auto call = make_call(name, nlohmann::json::object(), app, capture);
    ASSERT_TRUE(dispatch_command(call)) << name;
    auto reply = capture.wait();
    ASSERT_TRUE(reply) << name;
    EXPECT_EQ(reply->kind, CommandReply::Kind::error);
    EXPECT_TRUE(reply->body.starts_with("invalid args `")) << reply->body;
    // The error starts with "invalid args `" and names the command as "for command `name`".
    EXPECT_NE(reply->body.find("for command `" + name + "`"), std::string::npos) << reply->body;
  }
}

struct ArgumentCase {
  const char* what;
  appshell::CommandArgs args;
  const char* error;
};

TEST(OpenGallery, ArgumentErrorsReplyWithTheBridgeTextAndOpenNothing) {
  // A non-object payload and a key in another case both count as a missing key. A number gets a
  // type error, and a RawBytes payload gets its own text.
  const ArgumentCase cases[] = {
      {"empty object", nlohmann::json::object(),
       "invalid args `url` for command `open_gallery`: command open_gallery missing required "
       "key url"},
      {"not an object", nlohmann::json::array({"https://a.example"}),
       "invalid args `url` for command `open_gallery`: command open_gallery missing required "
       "key url"},
      {"key in another case", nlohmann::json{{"URL", "https://a.example"}},
       "invalid args `url` for command `open_gallery`: command open_gallery missing required "
       "key url"},
      {"number", nlohmann::json{{"url", 5}},
       "invalid args `url` for command `open_gallery`: invalid type: integer `5`, expected a "
       "string"},
      {"bytes", appshell::RawBytes{1, 2, 3},
       "invalid args `url` for command `open_gallery`: command open_gallery expected a value "
       "for key url but the IPC call used a bytes payload"},
  };
  auto app = std::make_shared<testing::FakeAppShell>();
  for (const auto& c : cases) {
    testing::ReplyCapture capture;
    auto call = make_call("open_gallery", c.args, app, capture);
    ASSERT_TRUE(dispatch_command(call));
    auto reply = capture.wait();
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->kind, CommandReply::Kind::error) << c.what;
    EXPECT_EQ(reply->body, c.error) << c.what;
  }
  // Argument errors reply before any window is built.
  EXPECT_TRUE(app->built_specs().empty());
}

TEST(OpenGallery, RepliesNullForANewAndForAnExistingWindowAndIgnoresAnAppMember) {
  auto app = std::make_shared<testing::FakeAppShell>();
  // The first round builds the gallery window and the second reuses it, so only one spec is built.
  // The extra app and n members change nothing.
  for (int round = 0; round < 2; ++round) {
    testing::ReplyCapture capture;
    auto call = make_call(
        "open_gallery", nlohmann::json{{"url", "https://a.example/x"}, {"app", "other"}, {"n", 1}},
        app, capture);
    ASSERT_TRUE(dispatch_command(call));
    auto reply = capture.wait();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, CommandReply::Kind::success);
    EXPECT_EQ(reply->body, "null");
  }
  ASSERT_EQ(app->built_specs().size(), 1u);
  // The window's first request is a script that assigns the quoted url to window.location.href.
  EXPECT_EQ(app->window("gallery")->requests().front(),
            "run_script window.location.href = \"https://a.example/x\";");
}

TEST(OpenGallery, WindowErrorsReachThePageAsText) {
  auto app = std::make_shared<testing::FakeAppShell>();
  // These urls pass the argument check but are refused on the window side, and that text becomes
  // the error reply's body.
  const std::pair<const char*, const char*> cases[] = {
      {"ftp://files.example/", "unsupported server scheme"},
      {"not a url", "invalid server url"},
  };
  for (const auto& [url, error] : cases) {
    testing::ReplyCapture capture;
    auto call = make_call("open_gallery", nlohmann::json{{"url", url}}, app, capture);
    ASSERT_TRUE(dispatch_command(call));
    auto reply = capture.wait();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, CommandReply::Kind::error);
    EXPECT_EQ(reply->body, error);
  }
}

}  // namespace
}  // namespace albumeer::shell

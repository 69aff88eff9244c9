/*
 * Checks the command layer of the app shell. It covers how read_command_arg takes one string
 * argument out of a command's payload and words each failure, and how a reply route lets exactly
 * one answer through and moves with its CommandCall. It also covers how TaskPool runs command
 * tasks side by side, keeps running after a task throws an ordinary exception, and ends the
 * process on std::bad_alloc. ReplyCapture collects what each route sends, so the tests read the
 * replies back afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "appshell/command_args.h"
#include "appshell/command_task.h"
#include "support/reply_capture.h"

namespace albumeer::appshell {
namespace {

using nlohmann::json;

// json::parse throws on malformed text, so every literal passed here must be valid JSON.
CommandArgs args_of(const char* json_text) { return json::parse(json_text); }

TEST(ReadCommandArg, ArgumentCases) {
  struct Case {
    const char* command;
    const char* key;
    CommandArgs args;
    std::expected<std::string, std::string> expected;
  };
  // Builds the failure the way read_command_arg words it, with key and command in backticks and
  // then the reason, so each case below states only the reason.
  const auto bad = [](const char* command, const char* key, std::string reason) {
    return std::unexpected(std::string("invalid args `") + key + "` for command `" + command +
                           "`: " + reason);
  };
  // A present string comes back byte for byte, even when empty or padded, and other keys are
  // ignored. A key that differs only in case counts as missing, as does any payload that is not an
  // object. A bytes payload fails even when empty. Each non-string JSON type names itself, with
  // its literal for booleans and numbers.
  const Case cases[] = {
      {"open_gallery", "url", args_of(R"({"url":"https://a.b/"})"), "https://a.b/"},
      {"open_gallery", "url", args_of(R"({"url":"","app":1,"x":[]})"), ""},
      {"check_update", "serverUrl", args_of(R"({"serverUrl":"  x  "})"), "  x  "},
      {"open_gallery", "url", args_of("{}"),
       bad("open_gallery", "url", "command open_gallery missing required key url")},
      {"install_update", "url", args_of(R"({"sha256":"00"})"),
       bad("install_update", "url", "command install_update missing required key url")},
      {"check_update", "serverUrl", args_of(R"({"serverurl":"x"})"),
       bad("check_update", "serverUrl", "command check_update missing required key serverUrl")},
      {"open_gallery", "url", args_of(R"(["url"])"),
       bad("open_gallery", "url", "command open_gallery missing required key url")},
      {"open_gallery", "url", args_of(R"("url")"),
       bad("open_gallery", "url", "command open_gallery missing required key url")},
      {"open_gallery", "url", args_of("null"),
       bad("open_gallery", "url", "command open_gallery missing required key url")},
      {"install_update", "sha256", RawBytes{'{', '}'},
       bad("install_update", "sha256",
           "command install_update expected a value for key sha256 but the IPC call used a "
           "bytes payload")},
      {"open_gallery", "url", RawBytes{},
       bad("open_gallery", "url",
           "command open_gallery expected a value for key url but the IPC call used a bytes "
           "payload")},
      {"open_gallery", "url", args_of(R"({"url":null})"),
       bad("open_gallery", "url", "invalid type: null, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":true})"),
       bad("open_gallery", "url", "invalid type: boolean `true`, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":false})"),
       bad("open_gallery", "url", "invalid type: boolean `false`, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":-5})"),
       bad("open_gallery", "url", "invalid type: integer `-5`, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":18446744073709551615})"),
       bad("open_gallery", "url",
           "invalid type: integer `18446744073709551615`, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":1.5})"),
       bad("open_gallery", "url", "invalid type: floating point `1.5`, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":1e21})"),
       bad("open_gallery", "url", "invalid type: floating point `1e21`, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":-2.5e-7})"),
       bad("open_gallery", "url", "invalid type: floating point `-2.5e-7`, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":["a"]})"),
       bad("open_gallery", "url", "invalid type: sequence, expected a string")},
      {"open_gallery", "url", args_of(R"({"url":{"a":"b"}})"),
       bad("open_gallery", "url", "invalid type: map, expected a string")},
  };
  // The streamed command and key name the failing case in the test output.
  for (const auto& c : cases) {
    EXPECT_EQ(read_command_arg(c.args, c.command, c.key), c.expected) << c.command << " " << c.key;
  }
}

// A route counts as used after its first reply, so the later error reply is dropped and only the
// success reaches the capture.
TEST(ReplyRoute, TakesExactlyOneReply) {
  testing::ReplyCapture capture;
  CommandCall call{.command = "open_gallery", .reply = capture.route()};
  EXPECT_FALSE(call.reply.used());
  reply_to_page(call, CommandReply::success("null"));
  // Sent after the route is used; the size check below proves it never arrived.
  reply_to_page(call, CommandReply::error("late"));
  EXPECT_TRUE(call.reply.used());
  const auto replies = capture.replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, CommandReply::Kind::success);
  EXPECT_EQ(replies[0].body, "null");

  // A moved call carries its route with it; the old holder can no longer answer.
  testing::ReplyCapture second;
  // After the move the route belongs to moved: send on the moved-from call returns false and
  // delivers nothing.
  CommandCall original{.reply = second.route()};
  CommandCall moved = std::move(original);
  EXPECT_FALSE(original.reply.send(CommandReply::error("x")));
  EXPECT_TRUE(moved.reply.send(CommandReply::error("y")));
  EXPECT_EQ(second.replies().size(), 1u);
}

// A throwing task must end without replying and without stopping its worker; the token it captures
// shows when the pool has destroyed the task.
TEST(TaskPool, ThrowingTaskEndsAloneAndReleasesItsCall) {
  TaskPool pool(2);
  testing::ReplyCapture dropped;
  // watch owns nothing, so it expires only once the copy of token held by the task's lambda is
  // destroyed.
  std::weak_ptr<int> watch;
  {
    auto token = std::make_shared<int>(1);
    watch = token;
    // The body throws before replying, so dropped must stay empty.
    CommandCall call{.command = "boom", .reply = dropped.route()};
    spawn_command_task([token](CommandCall&) -> void { throw std::runtime_error("fault in body"); },
                       std::move(call), pool);
  }
  // The pool keeps running after the fault.
  testing::ReplyCapture answered;
  // A task spawned after the fault still runs and replies.
  spawn_command_task([](CommandCall& c) { reply_to_page(c, CommandReply::success("1")); },
                     CommandCall{.command = "ok", .reply = answered.route()}, pool);
  ASSERT_TRUE(answered.wait());
  std::promise<void> done;
  // These tasks run after the fault; waiting on done orders the dropped check after them.
  pool.spawn([&] { done.set_value(); });
  pool.spawn([&] {});
  done.get_future().wait();
  EXPECT_TRUE(dropped.replies().empty());
  // Both workers have run a task since the fault, so the failed task's captures are gone.
  for (int i = 0; i < 6000 && !watch.expired(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(watch.expired());
}

// std::bad_alloc leaving a task is not contained like other exceptions: the process dies. The
// threadsafe style re-runs the test binary for the check, which suits a statement that starts
// threads.
TEST(TaskPoolDeathTest, RunningOutOfMemoryEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any output; only the death is checked.
  EXPECT_DEATH(
      {
        TaskPool pool(1);
        pool.spawn([] { throw std::bad_alloc(); });
      },
      "");
}

// Each of four tasks waits on one gate that opens only after all four have entered, so the test
// needs the pool to run them at once; with fewer concurrent workers all_in is never set.
TEST(TaskPool, RunsTasksSideBySide) {
  TaskPool pool(4);
  std::atomic<int> inside{0};
  std::promise<void> all_in;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::vector<std::future<void>> finished;
  for (int i = 0; i < 4; ++i) {
    // The shared_ptr keeps each promise alive after the loop iteration that made it.
    auto p = std::make_shared<std::promise<void>>();
    finished.push_back(p->get_future());
    pool.spawn([&, p] {
      // The increment is atomic, so exactly one task sees 4 and sets all_in once.
      if (++inside == 4) all_in.set_value();
      gate.wait();
      p->set_value();
    });
  }
  // The 300-second limit turns a pool that runs tasks one at a time into a failed check instead of
  // a hang here.
  EXPECT_EQ(all_in.get_future().wait_for(std::chrono::seconds(300)), std::future_status::ready);
  // Waiting on every future keeps pool and the locals the lambdas reference alive until each task
  // ends.
  open.set_value();
  for (auto& f : finished) f.wait();
}

}  // namespace
}  // namespace albumeer::appshell

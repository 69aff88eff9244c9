/*
 * Drives the check_update command against a local HTTPS server built for each case, covering bad
 * arguments, transport failures, broken bodies and feed contents. Each case names the reply the
 * server sends, or none when the command must not connect at all. Every request that is made is
 * checked for its request line, host header and 10 s time-out. Further tests cover an unreachable
 * feed, a bytes payload as arguments, and both update commands run through the task pool.
 */
#include "updater/check_update.h"

#include <gtest/gtest.h>

#include <regex>

#include "updater_harness.h"

namespace albumeer::updater {
namespace {

using appshell::CommandReply;
using nlohmann::json;
using testing::Reply;

// 64 characters with an upper-case tail, so the expected reply can show that the hash comes back
// lower-cased.
const std::string SHA = std::string(62, 'a') + "EF";
const std::string OFFER =
    R"({"version":"0.3.4","url":"/dl/setup.exe","sha256":")" + SHA + R"(","notes":"n"})";
// The offer as the command returns it: the relative url resolved against the server's scheme and
// host, the hash lower-cased, and the keys in this order.
const std::string OFFER_REPLY =
    R"({"version":"0.3.4","notes":"n","url":"https://gallery.example/dl/setup.exe","sha256":")" +
    std::string(62, 'a') + R"(ef"})";

CommandReply ok(std::string body) { return CommandReply::success(std::move(body)); }
CommandReply err(std::string text) { return CommandReply::error(std::move(text)); }

Reply feed_reply(std::string body) { return Reply::ok(std::move(body)); }
// A well-formed offer under another status, so the case turns on the status alone: 304, 404 and
// 500 all give null.
Reply status_reply(int status) {
  Reply r = Reply::ok(OFFER);
  r.status = status;
  r.reason = "X";
  return r;
}

// One row of the outcome table; describe() of the command's reply must equal describe(expected).
struct Case {
  const char* name;
  json args;
  std::function<Reply()> feed;  // none: the server must see no request
  CommandReply expected;
};

TEST(CheckUpdate, OutcomesInOrder) {
  const json server = {{"serverUrl", "https://gallery.example/home"}};
  Reply dropped;
  dropped.drop_before_head = true;
  Reply broken_body = Reply::ok(OFFER);
  // The head and 5 body bytes arrive, then the connection drops; this counts as a body failure,
  // not a missing feed.
  broken_body.drop_after_body_bytes = 5;
  Reply to_http = Reply::redirect(302, "http://gallery.example/feed");
  Reply not_http;
  not_http.raw = "SSH-2.0-OpenSSH_9.2p1\r\n";
  Reply bare_199;
  bare_199.raw = "HTTP/1.1 199\r\n\r\n";
  // A second, conflicting Content-Length header; the table expects a body decoding error.
  Reply two_lengths = Reply::ok(OFFER);
  two_lengths.headers.emplace_back("Content-Length", "1");
  // The body ends with a TCP close but no TLS close_notify, so its end cannot be trusted and the
  // table expects a decoding error.
  Reply tls_cut = Reply::ok(OFFER);
  tls_cut.framing = Reply::Framing::close;
  tls_cut.close_notify = false;
  // Copies the reply into the lambda, so every request the server sees gets the same reply.
  const auto feed = [](Reply r) { return std::function<Reply()>([r] { return r; }); };
  const auto body = [&](std::string b) { return feed(feed_reply(std::move(b))); };

  // Argument and server-url problems never reach the network, and an http or scheme-less server
  // gives null without a request. Failures before or in the head give null, while failures in the
  // body give an error. Feeds that parse but are not a newer, complete offer give null. For
  // example, 0.3.4 beats the running 0.3.4-beta.5 because a release outranks its prerelease, and
  // with a duplicated version key the last value, 0.3.4, is the one used.
  const Case cases[] = {
      {"argument missing", json::object(), nullptr,
       err("invalid args `serverUrl` for command `check_update`: command check_update missing "
           "required key serverUrl")},
      {"argument not a string",
       {{"serverUrl", 5}},
       nullptr,
       err("invalid args `serverUrl` for command `check_update`: invalid type: integer `5`, "
           "expected a string")},
      {"empty server url", {{"serverUrl", ""}}, nullptr, err("invalid server url")},
      {"bare host", {{"serverUrl", "gallery.example"}}, nullptr, err("invalid server url")},
      {"host and port read as a scheme",
       {{"serverUrl", "gallery.example:8443"}},
       nullptr,
       ok("null")},
      {"http server", {{"serverUrl", "http://gallery.example"}}, nullptr, ok("null")},
      {"capital scheme passes",
       {{"serverUrl", "HTTPS://gallery.example/home"}},
       body(OFFER),
       ok(OFFER_REPLY)},
      {"connection dropped before the head", server, feed(dropped), ok("null")},
      {"redirect to http", server, feed(to_http), ok("null")},
      {"reply not http", server, feed(not_http), ok("null")},
      {"bare 1xx head", server, feed(bare_199), ok("null")},
      {"status 304", server, feed(status_reply(304)), ok("null")},
      {"status 404", server, feed(status_reply(404)), ok("null")},
      {"status 500", server, feed(status_reply(500)), ok("null")},
      {"body broken off", server, feed(broken_body), err("error decoding response body")},
      {"two lengths", server, feed(two_lengths), err("error decoding response body")},
      {"TCP close without TLS close", server, feed(tls_cut), err("error decoding response body")},
      {"body above 1 MiB", server, body(std::string(1024 * 1024 + 1, ' ')),
       err("error decoding response body")},
      {"empty body", server, body(""), err("error decoding response body")},
      {"second value", server, body(OFFER + "{}"), err("error decoding response body")},
      {"byte-order mark", server, body("\xEF\xBB\xBF" + OFFER),
       err("error decoding response body")},
      {"NUL after the object", server, body(OFFER + std::string(1, '\0')),
       err("error decoding response body")},
      {"NUL and a second offer", server,
       body(OFFER + std::string(1, '\0') + R"({"version":"9.9.9"})"),
       err("error decoding response body")},
      {"line feed after the object", server, body(OFFER + "\n"), ok(OFFER_REPLY)},
      {"array", server, body("[" + OFFER + "]"), ok("null")},
      {"string", server, body("\"0.4.0\""), ok("null")},
      {"number", server, body("1"), ok("null")},
      {"null", server, body("null"), ok("null")},
      {"no version", server, body(R"({"url":"/a","sha256":")" + SHA + "\"}"), ok("null")},
      {"version not semver", server,
       body(R"({"version":"v1.0.0","url":"/a","sha256":")" + SHA + "\"}"), ok("null")},
      {"same version", server,
       body(R"({"version":"0.3.4-beta.5","url":"/a","sha256":")" + SHA + "\"}"), ok("null")},
      {"older version with bad url", server, body(R"({"version":"0.3.3","url":5})"), ok("null")},
      {"empty url", server, body(R"({"version":"1.0.0","url":"","sha256":")" + SHA + "\"}"),
       ok("null")},
      {"unresolvable url", server,
       body(R"({"version":"1.0.0","url":"https://[x","sha256":")" + SHA + "\"}"), ok("null")},
      {"http url", server,
       body(R"({"version":"1.0.0","url":"http://gallery.example/a","sha256":")" + SHA + "\"}"),
       ok("null")},
      {"short sha256", server,
       body(R"({"version":"1.0.0","url":"/a","sha256":")" + SHA.substr(1) + "\"}"), ok("null")},
      {"last duplicate counts", server,
       body(R"({"version":"9.9.9","version":"0.3.4","url":"/dl/setup.exe","notes":"n","sha256":")" +
            SHA + "\"}"),
       ok(OFFER_REPLY)},
      {"offer", server, body(OFFER), ok(OFFER_REPLY)},
  };

  const auto app = make_test_app();
  for (const auto& c : cases) {
    // A fresh server per case, so requests() holds only that case's traffic.
    testing::HttpsServer feed_server([&](const testing::RecordedRequest&) { return c.feed(); });
    // Points the client at this server and records the time-out the command sets.
    ClientSetup setup{&feed_server};
    const auto reply = run_command(check_update_with, "check_update", c.args, app, setup.options());
    EXPECT_EQ(describe(reply), describe(c.expected)) << c.name;
    const auto requests = feed_server.requests();
    if (!c.feed) {
      EXPECT_TRUE(requests.empty()) << c.name;
    } else {
      // Exactly one request: nothing is retried or redirected, even for the 302 case.
      ASSERT_EQ(requests.size(), 1u) << c.name;
      // The beta feed path with a cache buster of whole seconds that starts with a non-zero digit.
      EXPECT_TRUE(std::regex_match(
          requests[0].request_line,
          std::regex(R"(GET /m/albumeer/windows\?channel=beta&t=[1-9][0-9]* HTTP/1\.1)")))
          << requests[0].request_line;
      // The request goes to the build's download host whatever host serverUrl names.
      EXPECT_EQ(requests[0].header("host"), build::UPDATE_DOWNLOAD_HOST);
      EXPECT_EQ(*setup.seen_timeout, std::chrono::seconds(10));
    }
  }
  EXPECT_TRUE(app->exit_codes().empty());
}

TEST(CheckUpdate, UnreachableFeedIsNull) {
  std::uint16_t closed_port = 0;
  {
    testing::HttpsServer gone([](const auto&) { return Reply::ok(""); });
    closed_port = gone.port();
  }
  UpdaterOptions options;
  // Maps the download host's port 443 to the closed local port; clearing proxies keeps the
  // connection direct.
  options.adjust_client = [closed_port](net::HttpClientOptions& client) {
    client.ca_file = testing::TestCertificates::shared().ca_file;
    client.proxies = net::ProxyConfig{};
    client.connect_to.push_back(std::string(build::UPDATE_DOWNLOAD_HOST) +
                                ":443:127.0.0.1:" + std::to_string(closed_port));
  };
  const auto reply =
      run_command(check_update_with, "check_update", json{{"serverUrl", "https://gallery.example"}},
                  make_test_app(), options);
  // A refused connection is treated like a missing feed: success with null.
  EXPECT_EQ(describe(reply), "ok null");
}

// A bytes payload where a JSON object is expected is reported as an argument error, not as a
// missing key.
TEST(CheckUpdate, RawBytesArgumentsAreAnArgumentError) {
  const auto reply = run_command(check_update_with, "check_update", appshell::RawBytes{1, 2},
                                 make_test_app(), UpdaterOptions{});
  EXPECT_EQ(describe(reply),
            "error invalid args `serverUrl` for command `check_update`: command check_update "
            "expected a value for key serverUrl but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace albumeer::updater

#include "appshell/command_task.h"
#include "updater/install_update.h"

namespace albumeer::updater {
namespace {

// Runs both command bodies through spawn_command_task and reads the reply through a capture route.
// Neither case touches the network: an http server url gives null, and an http download url is
// refused before anything is fetched.
TEST(UpdateCommands, RunAsCommandBodiesOnTheTaskPool) {
  const auto app = make_test_app();
  const struct {
    appshell::CommandBody body;
    const char* command;
    json args;
    const char* expected;
  } cases[] = {
      {check_update, "check_update", {{"serverUrl", "http://gallery.example"}}, "ok null"},
      {install_update,
       "install_update",
       {{"url", "http://x.example/a"}, {"sha256", ""}},
       "error only https update urls are allowed"},
  };
  for (const auto& c : cases) {
    ::albumeer::testing::ReplyCapture capture;
    appshell::CommandCall call;
    call.command = c.command;
    call.args = c.args;
    call.app = app;
    call.reply = capture.route();
    appshell::spawn_command_task(c.body, std::move(call));
    const auto reply = capture.wait();
    // wait() gives no value when no reply arrived, which would leave nothing to compare.
    ASSERT_TRUE(reply.has_value()) << c.command;
    EXPECT_EQ(describe(*reply), c.expected);
  }
}

}  // namespace
}  // namespace albumeer::updater

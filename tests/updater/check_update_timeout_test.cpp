// The check's real 10 s deadline: one case on each side of the response head. The server
// stalls far longer than the deadline, so only the deadline ends the wait.
#include <gtest/gtest.h>

#include "updater/check_update.h"
#include "updater_harness.h"

namespace albumeer::updater {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

appshell::CommandReply check_against(const Reply& reply) {
  testing::HttpsServer server([reply](const auto&) { return reply; });
  UpdaterOptions options;
  options.adjust_client = [port = server.port()](net::HttpClientOptions& client) {
    // The command's own time-out stays.
    client.ca_file = testing::TestCertificates::shared().ca_file;
    client.proxies = net::ProxyConfig{};
    client.connect_to.push_back(std::string(build::UPDATE_DOWNLOAD_HOST) +
                                ":443:127.0.0.1:" + std::to_string(port));
  };
  return run_command(check_update_with, "check_update",
                     nlohmann::json{{"serverUrl", "https://gallery.example"}}, make_test_app(),
                     options);
}

TEST(CheckUpdateDeadline, HeadThenATrickleIsABodyFailure) {
  Reply reply = Reply::ok(std::string(600, ' ') + "{}");
  reply.trickle_bytes = 1;
  reply.trickle_interval = 1s;
  EXPECT_EQ(describe(check_against(reply)), "error error decoding response body");
}

TEST(CheckUpdateDeadline, NoHeadIsNull) {
  Reply reply = Reply::ok("{}");
  reply.delay_before_head = 3600s;
  EXPECT_EQ(describe(check_against(reply)), "ok null");
}

}  // namespace
}  // namespace albumeer::updater

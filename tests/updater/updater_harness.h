/*
 * Shared helpers for the updater tests. They provide a fake app with a fixed version and
 * identifier, client options that point the updater's HTTP clients at a local test server, and
 * run_command, which drives a command body and gathers its replies. describe turns a reply into
 * one string, so a test compares kind and body at once.
 */
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "appshell/command_call.h"
#include "build_settings.h"
#include "context/app_context.h"
#include "support/fake_app_shell.h"
#include "support/https_server.h"
#include "support/reply_capture.h"
#include "updater/updater_options.h"

namespace albumeer::updater {

// Each call builds its own context and fake shell, so exit requests recorded by one app are never
// seen by another.
inline std::shared_ptr<testing::FakeAppShell> make_test_app() {
  auto context = std::make_shared<context::AppContext>();
  context->identity.version = semver::SemanticVersion::parse("0.3.4-beta.5").value();
  context->config.identifier = "com.lumaret.desktop.beta";
  return std::make_shared<testing::FakeAppShell>(
      std::shared_ptr<const context::AppContext>(std::move(context)));
}

// Clients that trust the test CA, go direct, and reach UPDATE_DOWNLOAD_HOST at `server`.
// `seen_timeout` receives the time-out the command asked for; `timeout` replaces it with one
// that no machine reaches, so no case depends on the machine's speed.
struct ClientSetup {
  const testing::HttpsServer* server = nullptr;
  std::chrono::milliseconds timeout{std::chrono::seconds(600)};
  // It is shared, so the copies of the setup captured by options() write to the same value the
  // test reads.
  std::shared_ptr<std::chrono::milliseconds> seen_timeout =
      std::make_shared<std::chrono::milliseconds>(0);

  UpdaterOptions options() const {
    UpdaterOptions options;
    // The lambda holds a copy of the setup, so the server it points to must outlive every client
    // the command builds.
    options.adjust_client = [setup = *this](net::HttpClientOptions& client) {
      *setup.seen_timeout = client.timeout;
      client.timeout = setup.timeout;
      client.ca_file = testing::TestCertificates::shared().ca_file;
      client.proxies = net::ProxyConfig{};
      if (setup.server != nullptr) {
        client.connect_to.push_back(std::string(build::UPDATE_DOWNLOAD_HOST) +
                                    ":443:127.0.0.1:" + std::to_string(setup.server->port()));
      }
    };
    return options;
  }
};

template <typename Body>
appshell::CommandReply run_command(Body body, const char* command, appshell::CommandArgs args,
                                   const std::shared_ptr<testing::FakeAppShell>& app,
                                   const UpdaterOptions& options) {
  testing::ReplyCapture capture;
  appshell::CommandCall call;
  call.command = command;
  call.args = std::move(args);
  call.app = app;
  call.reply = capture.route();
  body(call, options);
  const auto replies = capture.replies();
  // A body that replies twice or never becomes an error naming the count, so the test sees it as a
  // distinct failure.
  if (replies.size() != 1)
    return appshell::CommandReply::error("<" + std::to_string(replies.size()) + " replies>");
  return replies.front();
}

inline std::string describe(const appshell::CommandReply& reply) {
  return (reply.kind == appshell::CommandReply::Kind::success ? "ok " : "error ") + reply.body;
}

}  // namespace albumeer::updater

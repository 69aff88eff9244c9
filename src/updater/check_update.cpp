/*
 * Runs the "check_update" command for the page. run_check reads the server address argument,
 * fetches the stable or beta feed chosen by the application identifier, parses the body strictly
 * and weighs the offer against the running version. Its result is either an optional offer or an
 * error text. check_update_with turns that result into one reply, serialising the offer on
 * success, and check_update passes default options.
 */
#include "updater/check_update.h"

#include "appshell/app_shell.h"
#include "appshell/command_args.h"
#include "context/app_context.h"
#include "updater/evaluate_update_feed.h"
#include "updater/feed_json.h"
#include "updater/feed_url.h"

namespace albumeer::updater {
namespace {

using appshell::CommandReply;

std::expected<std::optional<UpdateInfo>, std::string> run_check(appshell::CommandCall& call,
                                                                const UpdaterOptions& options) {
  auto server_text = appshell::read_command_arg(call, "check_update", "serverUrl");
  if (!server_text) return std::unexpected(server_text.error());
  auto server_url = url::ParsedUrl::parse(*server_text);
  if (!server_url) return std::unexpected(ERR_INVALID_SERVER_URL);
  // A server address that is not https answers null, meaning no update, before any request is
  // made.
  if (server_url->scheme() != "https") return std::nullopt;

  const auto& context = call.app->state<context::AppContext>();
  // A beta identifier gives a feed address that already holds "?channel=beta", so the cache buster
  // is joined with "&", as in "...?channel=beta&t=SECONDS".
  const std::string feed = with_cache_buster(select_update_feed_url(context.config.identifier));

  net::HttpClientOptions client_options;
  client_options.timeout = UPDATE_CHECK_TIMEOUT;
  if (options.adjust_client) options.adjust_client(client_options);
  auto client = net::HttpClient::build(std::move(client_options));
  if (!client) return std::unexpected(client.error());

  auto response = client->get(feed);
  // A transport failure or a status outside 200-299 also answers null rather than an error. A body
  // that cannot be read, that exceeds MAX_FEED_BYTES, or that is not strict JSON is an error.
  if (!response) return std::nullopt;
  if (response->status() < 200 || response->status() > 299) return std::nullopt;
  auto body = response->read_body(MAX_FEED_BYTES);
  if (!body) return std::unexpected(std::string(net::HttpClient::BODY_ERROR_TEXT));
  auto document =
      parse_feed_json(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
  if (!document) return std::unexpected(std::string(net::HttpClient::BODY_ERROR_TEXT));
  return evaluate_update_feed(*document, *server_url, context.identity.version);
}

}  // namespace

void check_update_with(appshell::CommandCall& call, const UpdaterOptions& options) {
  auto outcome = run_check(call, options);
  if (!outcome) {
    appshell::reply_to_page(call, CommandReply::error(std::move(outcome.error())));
    return;
  }
  // Serialising can fail on its own, and that failure still gets an error reply.
  auto reply = serialize_update_check_result(std::move(*outcome));
  appshell::reply_to_page(call, reply ? CommandReply::success(std::move(*reply))
                                      : CommandReply::error(std::move(reply.error())));
}

void check_update(appshell::CommandCall& call) { check_update_with(call, UpdaterOptions{}); }

}  // namespace albumeer::updater

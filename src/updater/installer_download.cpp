/*
 * Downloads an update installer over https and computes its SHA-256 while storing it.
 * download_installer parses the address and builds a client with the installer timeout and the
 * options' adjustment. It fails on a status outside 200-299, with a text built from reason_phrase.
 * It also fails on an announced or actual size over MAX_INSTALLER_BYTES and on a body that cannot
 * be read. Each stored piece is fed to a TrailingSha256Digest, and the digest's finished text goes
 * into the result beside the bytes.
 */
#include "updater/installer_download.h"

#include <algorithm>
#include <array>
#include <utility>

#include "net/http_client.h"
#include "updater/installer_digest.h"

namespace albumeer::updater {
namespace {

// Reason phrases of the codes that can fail a download (2xx never does).
constexpr std::array<std::pair<int, std::string_view>, 52> REASON_PHRASES = {{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

}  // namespace

// A linear search over the table: 404 gives "Not Found", while 299 or 306 give "<unknown status
// code>".
std::string_view reason_phrase(int status) {
  const auto it = std::find_if(REASON_PHRASES.begin(), REASON_PHRASES.end(),
                               [status](const auto& entry) { return entry.first == status; });
  if (it != REASON_PHRASES.end()) return it->second;
  return "<unknown status code>";
}

std::string download_failed_text(int status) {
  // For example, 503 gives "download failed: 503 Service Unavailable".
  return "download failed: " + std::to_string(status) + " " + std::string(reason_phrase(status));
}

std::expected<DownloadedInstaller, std::string> download_installer(std::string_view url_text,
                                                                   const UpdaterOptions& options) {
  auto address = url::ParsedUrl::parse(url_text);
  if (!address) return std::unexpected(ERR_INVALID_UPDATE_URL);
  // An address that is not https is an error here, whereas check_update answers such a server
  // address with null.
  if (address->scheme() != "https") return std::unexpected(ERR_HTTPS_ONLY_UPDATE_URL);

  net::HttpClientOptions client_options;
  client_options.timeout = INSTALLER_DOWNLOAD_TIMEOUT;
  if (options.adjust_client) options.adjust_client(client_options);
  auto client = net::HttpClient::build(std::move(client_options));
  if (!client) return std::unexpected(client.error());

  auto response = client->get(*address);
  // Transport failures pass the client's own error text through.
  if (!response) return std::unexpected(response.error());
  if (response->status() < 200 || response->status() > 299) {
    return std::unexpected(download_failed_text(response->status()));
  }
  // This checks only an announced length; a response without one goes on to the capped read below.
  if (response->content_length() && *response->content_length() > MAX_INSTALLER_BYTES) {
    return std::unexpected(ERR_INSTALLER_TOO_LARGE);
  }
  // The read stops as soon as the body passes the cap, announced length or not. The digest
  // follows the stored bytes on a thread of its own, so checking it costs no second pass; it
  // is declared after the body, so that it stops before the body goes.
  static_assert(MAX_INSTALLER_BYTES <= net::MAX_RESERVED_BODY_BYTES,
                "the stored body must stay in place while it is hashed");
  DownloadedInstaller installer;
  TrailingSha256Digest digest;
  // Pieces reach the digest on the storing thread as the read proceeds. A piece that does not
  // continue the last one leaves the digest empty, and check_installer_digest later rejects that
  // as a mismatch.
  auto body = response->read_body_into(
      installer.bytes, MAX_INSTALLER_BYTES,
      [&digest](std::span<const std::uint8_t> piece) { digest.update(piece); });
  if (!body) {
    // Only an oversized body gets its own text; every other body failure shares the client's
    // generic body error.
    if (body.error() == net::HttpResponse::BodyError::too_large) {
      return std::unexpected(ERR_INSTALLER_TOO_LARGE);
    }
    return std::unexpected(std::string(net::HttpClient::BODY_ERROR_TEXT));
  }
  // finish waits for the hashing thread and may return an empty string.
  installer.sha256 = digest.finish();
  return installer;
}

}  // namespace albumeer::updater

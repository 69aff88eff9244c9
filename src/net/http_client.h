#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/proxy_config.h"
#include "sys/large_pages.h"
#include "url/parsed_url.h"

namespace albumeer::net {

inline constexpr int MAX_REDIRECTS = 10;

struct HttpClientOptions {
  // One deadline from the GET over every hop, the head and the body.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Trust this CA file instead of the system's roots. Only test code sets it.
  std::string ca_file;
  // Proxies; when unset they are read from the environment when the client is built.
  std::optional<ProxyConfig> proxies;
  // Connections to "HOST:PORT" go to another address instead, as
  // "HOST:PORT:OTHER-HOST:OTHER-PORT". Only test code sets it.
  std::vector<std::string> connect_to;
};

using Headers = std::vector<std::pair<std::string, std::string>>;  // names lower-cased

// A response body, in room of its own from a couple of MiB on.
using BodyBytes = std::vector<std::uint8_t, sys::LargePageAllocator<std::uint8_t>>;
inline constexpr std::uint64_t MAX_RESERVED_BODY_BYTES = 256 * 1024 * 1024;

struct ClientState;

// The final response of a GET: its head now, its body on request.
class HttpResponse {
 public:
  enum class BodyError { failed, too_large };

  int status() const { return status_; }
  // The announced body length, when there is one.
  std::optional<std::uint64_t> content_length() const { return content_length_; }
  const Headers& headers() const { return headers_; }
  std::optional<std::string_view> header(std::string_view lower_name) const;

  // Sees each piece of the body once it is stored in the body.
  using BodyObserver = std::function<void(std::span<const std::uint8_t>)>;

  // Reads the whole body into `body`; too_large as soon as more than `max_bytes` have
  // arrived, failed at once when the head's framing is broken. The room is sized once: to the
  // announced length within the cap, else to the cap (up to MAX_RESERVED_BODY_BYTES). With
  // a cap within that, the stored bytes never move, so the pieces the observer sees stay
  // valid, one after the other in memory, for as long as `body` is left alone.
  std::expected<void, BodyError> read_body_into(BodyBytes& body, std::uint64_t max_bytes,
                                                const BodyObserver& on_piece = {});
  std::expected<BodyBytes, BodyError> read_body(std::uint64_t max_bytes,
                                                const BodyObserver& on_piece = {});

 private:
  friend class HttpClient;
  std::shared_ptr<ClientState> state_;
  int status_ = 0;
  std::optional<std::uint64_t> content_length_;
  bool framing_broken_ = false;
  Headers headers_;
};

// An HTTPS client for one command call: GET only, HTTP/1.1 without ALPN, TLS 1.2 or later,
// redirects followed here (https only, at most MAX_REDIRECTS), credentials of the address
// sent as Basic authorization and kept out of every failure text.
class HttpClient {
 public:
  // "builder error" when the transport cannot be set up.
  static std::expected<HttpClient, std::string> build(HttpClientOptions options);

  // Parses the text as a URL first; "builder error" when it does not parse.
  std::expected<HttpResponse, std::string> get(std::string_view address);
  std::expected<HttpResponse, std::string> get(const url::ParsedUrl& address);

  // Failure texts.
  static constexpr std::string_view BODY_ERROR_TEXT = "error decoding response body";

 private:
  explicit HttpClient(std::shared_ptr<ClientState> state) : state_(std::move(state)) {}
  std::shared_ptr<ClientState> state_;
};

// The header list of one request to `address`, one header to an entry, none holding a
// carriage return or line feed; on the wire: accept, host, then authorization (a Basic
// credential) and referer when given.
std::vector<std::string> request_header_entries(const url::ParsedUrl& address,
                                                const std::optional<std::string>& authorization,
                                                const std::optional<std::string>& referer);

}  // namespace albumeer::net

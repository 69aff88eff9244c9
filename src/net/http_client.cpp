#include "net/http_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "sys/large_pages.h"

namespace albumeer::net {
namespace {

// Beyond this a body of unknown length grows as it arrives instead.
constexpr std::uint64_t MAX_RESERVED_BODY_BYTES = 256 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

constexpr std::array<int, 5> REDIRECT_STATUSES = {301, 302, 303, 307, 308};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string with_url(std::string_view text, const url::ParsedUrl& address) {
  return std::string(text) + " for url (" + address.without_credentials().href() + ")";
}

std::uint16_t effective_port(const url::ParsedUrl& address) {
  return address.port().value_or(address.scheme() == "http" ? 80 : 443);
}

}  // namespace

// The transfer machinery of one client, shared with the response it gave.
struct ClientState {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* connect_to = nullptr;
  HttpClientOptions options;
  ProxyConfig proxies;

  Clock::time_point deadline;
  bool attached = false;

  // The transfer under way.
  int status = 0;
  Headers headers;
  bool head_done = false;
  bool reading_body = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::vector<std::uint8_t>* sink = nullptr;
  const HttpResponse::BodyObserver* observer = nullptr;
  std::uint64_t max_body = 0;
  bool too_large = false;

  ~ClientState() {
    detach();
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    curl_slist_free_all(header_list);
    curl_slist_free_all(connect_to);
  }

  void detach() {
    if (attached) curl_multi_remove_handle(multi, easy);
    attached = false;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<ClientState*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      // A new status line: a 1xx head or the final one.
      self->headers.clear();
      const auto space = line.find(' ');
      self->status = space == std::string_view::npos ? 0 : std::atoi(line.data() + space + 1);
    } else if (trim_blanks(line).empty()) {
      if (self->status >= 200) self->head_done = true;
    } else {
      const auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        self->headers.emplace_back(lower_ascii(trim_blanks(line.substr(0, colon))),
                                   std::string(trim_blanks(line.substr(colon + 1))));
      }
    }
    return n;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<ClientState*>(user);
    const std::size_t n = size * count;
    // The body waits until someone asks for it.
    if (!self->reading_body || self->sink == nullptr) return CURL_WRITEFUNC_PAUSE;
    if (self->sink->size() + n > self->max_body) {
      self->too_large = true;
      return 0;
    }
    const std::span piece(reinterpret_cast<const std::uint8_t*>(data), n);
    self->sink->insert(self->sink->end(), piece.begin(), piece.end());
    if (self->observer != nullptr && *self->observer) (*self->observer)(piece);
    return n;
  }

  // Drives the transfer until `ready` holds, it ends, or the deadline passes. False on the
  // deadline.
  template <typename Ready>
  bool pump(Ready ready) {
    while (!ready() && !done) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          done = true;
          result = msg->data.result;
        }
      }
      if (ready() || done) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const int wait_ms = static_cast<int>(std::clamp<long long>(left, 1, 200));
      curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    }
    return ready() || done;
  }

  long remaining_ms() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<long>(std::max<long long>(left, 1));
  }
};

std::optional<std::string_view> HttpResponse::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers_) {
    if (name == lower_name) return value;
  }
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, HttpResponse::BodyError> HttpResponse::read_body(
    std::uint64_t max_bytes, const BodyObserver& on_piece) {
  auto& s = *state_;
  // Room for the whole body from the start, so it never moves (and is never held twice) while
  // it grows: the announced length, or without one the most that may come. Untouched room
  // costs address space only.
  std::vector<std::uint8_t> body;
  const std::uint64_t room =
      content_length_ && *content_length_ <= max_bytes ? *content_length_ : max_bytes;
  body.reserve(static_cast<std::size_t>(std::min(room, MAX_RESERVED_BODY_BYTES)));
  sys::prefer_large_pages(body.data(), body.capacity());
  s.sink = &body;
  s.observer = &on_piece;
  s.max_body = max_bytes;
  s.reading_body = true;
  if (s.attached && !s.done) curl_easy_pause(s.easy, CURLPAUSE_CONT);
  const bool in_time = s.pump([] { return false; });
  s.sink = nullptr;
  s.observer = nullptr;
  s.detach();
  if (s.too_large) return std::unexpected(BodyError::too_large);
  if (!in_time || s.result != CURLE_OK) return std::unexpected(BodyError::failed);
  return body;
}

std::expected<HttpClient, std::string> HttpClient::build(HttpClientOptions options) {
  global_init();
  auto state = std::make_shared<ClientState>();
  state->proxies = options.proxies ? *options.proxies : current_proxy_config();
  state->options = std::move(options);
  state->multi = curl_multi_init();
  state->easy = curl_easy_init();
  if (state->multi == nullptr || state->easy == nullptr) return std::unexpected("builder error");
  CURL* h = state->easy;
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_SSL_ENABLE_ALPN, 0L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, &ClientState::on_header);
  set(CURLOPT_HEADERDATA, state.get());
  set(CURLOPT_WRITEFUNCTION, &ClientState::on_body);
  set(CURLOPT_WRITEDATA, state.get());
  // curl never reads proxies from the environment: an empty list or proxy is explicit.
  set(CURLOPT_NOPROXY, state->proxies.no_proxy.c_str());
  if (!state->options.ca_file.empty()) {
    set(CURLOPT_CAINFO, state->options.ca_file.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  for (const auto& entry : state->options.connect_to) {
    state->connect_to = curl_slist_append(state->connect_to, entry.c_str());
  }
  if (state->connect_to != nullptr) set(CURLOPT_CONNECT_TO, state->connect_to);
  if (!ok) return std::unexpected("builder error");
  return HttpClient(std::move(state));
}

std::expected<HttpResponse, std::string> HttpClient::get(std::string_view address) {
  auto parsed = url::ParsedUrl::parse(address);
  if (!parsed) return std::unexpected("builder error");
  return get(*parsed);
}

std::expected<HttpResponse, std::string> HttpClient::get(const url::ParsedUrl& address) {
  auto& s = *state_;
  CURL* h = s.easy;
  s.deadline = Clock::now() + s.options.timeout;

  std::optional<std::string> authorization;
  if (!address.username().empty() || !address.password().empty()) {
    authorization = "authorization: Basic " + base64(percent_decode(address.username()) + ":" +
                                                     percent_decode(address.password()));
  }

  url::ParsedUrl current = address;
  std::optional<std::string> referer;
  int redirects = 0;
  while (true) {
    if (current.scheme() != "https") return std::unexpected(with_url("builder error", current));
    s.detach();
    s.status = 0;
    s.headers.clear();
    s.head_done = s.reading_body = s.done = s.too_large = false;
    s.result = CURLE_OK;

    curl_slist_free_all(s.header_list);
    s.header_list = nullptr;
    std::string host = "host: " + std::string(current.host());
    if (current.port()) host += ":" + std::to_string(*current.port());
    for (const std::string& line : {std::string("accept: */*"), host}) {
      s.header_list = curl_slist_append(s.header_list, line.c_str());
    }
    if (authorization) s.header_list = curl_slist_append(s.header_list, authorization->c_str());
    if (referer) s.header_list = curl_slist_append(s.header_list, ("referer: " + *referer).c_str());

    const std::string target = current.without_credentials().serialize_without_fragment();
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, s.header_list);
    curl_easy_setopt(h, CURLOPT_PROXY, s.proxies.for_scheme(current.scheme()).c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, s.remaining_ms());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, s.remaining_ms());
    if (curl_multi_add_handle(s.multi, h) != CURLM_OK) {
      return std::unexpected(with_url("builder error", current));
    }
    s.attached = true;

    const bool in_time = s.pump([&] { return s.head_done; });
    if (!in_time || !s.head_done) {
      s.detach();
      if (s.result == CURLE_URL_MALFORMAT || s.result == CURLE_UNSUPPORTED_PROTOCOL) {
        return std::unexpected(with_url("builder error", current));
      }
      return std::unexpected(with_url("error sending request", address));
    }

    HttpResponse response;
    response.state_ = state_;
    response.status_ = s.status;
    response.headers_ = s.headers;
    curl_off_t length = -1;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      response.content_length_ = static_cast<std::uint64_t>(length);
    }

    const bool redirect_status = std::find(REDIRECT_STATUSES.begin(), REDIRECT_STATUSES.end(),
                                           s.status) != REDIRECT_STATUSES.end();
    const auto location = response.header("location");
    if (!redirect_status || !location) return response;
    auto next = url::ParsedUrl::parse(*location, current);
    if (!next) return response;

    if (++redirects > MAX_REDIRECTS) {
      s.detach();
      return std::unexpected(with_url("error following redirect", current));
    }
    if (next->scheme() != "https") {
      s.detach();
      return std::unexpected(with_url("builder error", *next));
    }
    referer = current.without_credentials_and_fragment().href();
    if (next->host() != current.host() || effective_port(*next) != effective_port(current)) {
      authorization.reset();
    }
    current = *next;
  }
}

}  // namespace albumeer::net

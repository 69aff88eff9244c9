#include "net/http_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "sys/follower.h"

namespace albumeer::net {
namespace {

using Clock = std::chrono::steady_clock;

// From this announced length on, the body's pages are faulted in ahead of it, this far.
constexpr std::uint64_t PREFAULT_MIN_BYTES = 16 * 1024 * 1024;
constexpr std::uint64_t PREFAULT_AHEAD_BYTES = 16 * 1024 * 1024;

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

// How the body of a response is delimited, read from its head. Content-Length must be digits
// only, once or repeated with the same value; anything else breaks the framing. A length past
// 64 bits is kept as the largest value, which is more than any cap.
struct BodyFraming {
  bool broken = false;
  std::optional<std::uint64_t> length;
  // Neither a length nor chunked as the last transfer coding: the body ends where the
  // connection does.
  bool until_close = false;
};

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  return value;
}

// The last coding of the Transfer-Encoding lines, which may list several, lower-cased.
std::optional<std::string> final_transfer_coding(const Headers& headers) {
  std::optional<std::string> last;
  for (const auto& [name, value] : headers) {
    if (name != "transfer-encoding") continue;
    std::string_view codings(value);
    const auto comma = codings.rfind(',');
    if (comma != std::string_view::npos) codings.remove_prefix(comma + 1);
    last = lower_ascii(trim_blanks(codings));
  }
  return last;
}

BodyFraming body_framing(int status, const Headers& headers) {
  BodyFraming framing;
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    const auto length = parse_content_length(value);
    if (!length || (framing.length && *framing.length != *length)) return {true, {}, false};
    framing.length = length;
  }
  // A transfer coding replaces the length. Chunked, last, delimits the body by itself; any
  // other coding leaves it to end with the connection.
  const auto coding = final_transfer_coding(headers);
  if (coding) framing.length.reset();
  if (status == 204 || status == 304) framing.length = 0;
  framing.until_close = !framing.length && coding != "chunked";
  return framing;
}

// A body that ends with the connection is whole only when the server closed TLS with
// close_notify; curl takes a bare TCP close for the end as well. Each TLS context curl sets up
// for the client reports that alert to it.
int close_notify_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void on_tls_info(const SSL* ssl, int where, int value) {
  const bool read_alert = (where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT;
  if (!read_alert || (value & 0xff) != SSL_AD_CLOSE_NOTIFY) return;
  if (auto* flag =
          static_cast<bool*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), close_notify_index()))) {
    *flag = true;
  }
}

CURLcode watch_close_notify(CURL*, void* ssl_ctx, void* flag) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  SSL_CTX_set_ex_data(ctx, close_notify_index(), flag);
  SSL_CTX_set_info_callback(ctx, &on_tls_info);
  return CURLE_OK;
}

struct FreeList {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, FreeList>;

// Appends a copy of `entry`; false, with the list as it was, when there is no room for it.
bool append(CurlList& list, const std::string& entry) {
  curl_slist* longer = curl_slist_append(list.get(), entry.c_str());
  if (longer == nullptr) return false;
  static_cast<void>(list.release());
  list.reset(longer);
  return true;
}

}  // namespace

std::vector<std::string> request_header_entries(const url::ParsedUrl& address,
                                                const std::optional<std::string>& authorization,
                                                const std::optional<std::string>& referer) {
  // curl writes a Host line of its own straight after the request line; "Host:" turns that
  // off, and a host entry of our own then goes out where it stands.
  std::string host = "host: " + std::string(address.host());
  if (address.port()) host += ":" + std::to_string(*address.port());
  std::vector<std::string> entries{"Host:", "accept: */*", std::move(host)};
  if (authorization) entries.push_back("authorization: " + *authorization);
  if (referer) entries.push_back("referer: " + *referer);
  return entries;
}

// One request of a get (each redirect makes another): its header list and what its transfer
// has brought so far.
struct Hop {
  CurlList header_list;
  bool header_list_whole = true;

  int status = 0;
  Headers headers;
  bool head_done = false;
  bool reading_body = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  BodyBytes* sink = nullptr;
  sys::Follower* filler = nullptr;
  const HttpResponse::BodyObserver* observer = nullptr;
  std::uint64_t max_body = 0;
  bool too_large = false;
  // The body's length from the head, when it has one, and whether all of it has come.
  std::optional<std::uint64_t> body_length;
  bool body_complete = false;
  bool body_until_close = false;
  bool close_notify = false;

  Hop() = default;
  Hop(const url::ParsedUrl& address, const std::optional<std::string>& authorization,
      const std::optional<std::string>& referer) {
    for (const std::string& entry : request_header_entries(address, authorization, referer)) {
      header_list_whole = header_list_whole && append(header_list, entry);
    }
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Hop*>(user);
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
    auto* self = static_cast<Hop*>(user);
    const std::size_t n = size * count;
    // The body waits until someone asks for it.
    if (!self->reading_body || self->sink == nullptr) return CURL_WRITEFUNC_PAUSE;
    // Bytes past the announced length are no part of the body.
    if (self->body_complete) return n;
    std::size_t take = n;
    if (self->body_length) {
      take = static_cast<std::size_t>(
          std::min<std::uint64_t>(n, *self->body_length - self->sink->size()));
    }
    if (self->sink->size() + take > self->max_body) {
      self->too_large = true;
      return 0;
    }
    const auto* from = reinterpret_cast<const std::uint8_t*>(data);
    const std::size_t stored = self->sink->size();
    self->sink->insert(self->sink->end(), from, from + take);
    if (self->filler != nullptr) self->filler->advance(self->sink->size());
    if (self->observer != nullptr && *self->observer) {
      (*self->observer)(std::span(self->sink->data() + stored, take));
    }
    self->body_complete = self->body_length && self->sink->size() == *self->body_length;
    return n;
  }
};

// The transfer machinery of one client, shared with the response it gave.
struct ClientState {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  CurlList connect_to;
  HttpClientOptions options;
  ProxyConfig proxies;

  Clock::time_point deadline;
  bool attached = false;
  // Replaced only while detached: curl holds its header list during the transfer.
  Hop hop;

  ~ClientState() {
    detach();
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  void detach() {
    if (attached) curl_multi_remove_handle(multi, easy);
    attached = false;
  }

  // Drives the transfer until `ready` holds, it ends, or the deadline passes. False on the
  // deadline.
  template <typename Ready>
  bool pump(Ready ready) {
    while (!ready() && !hop.done) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          hop.done = true;
          hop.result = msg->data.result;
        }
      }
      if (ready() || hop.done) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const int wait_ms = static_cast<int>(std::clamp<long long>(left, 1, 200));
      curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    }
    return ready() || hop.done;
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

std::expected<BodyBytes, HttpResponse::BodyError> HttpResponse::read_body(
    std::uint64_t max_bytes, const BodyObserver& on_piece) {
  BodyBytes body;
  if (auto read = read_body_into(body, max_bytes, on_piece); !read) {
    return std::unexpected(read.error());
  }
  return body;
}

std::expected<void, HttpResponse::BodyError> HttpResponse::read_body_into(
    BodyBytes& body, std::uint64_t max_bytes, const BodyObserver& on_piece) {
  auto& s = *state_;
  Hop& hop = s.hop;
  // Room for the whole body from the start, so it never moves (and is never held twice) while
  // it grows: the announced length, or without one the most that may come. Untouched room
  // costs address space only.
  body.clear();
  const std::uint64_t room =
      content_length_ && *content_length_ <= max_bytes ? *content_length_ : max_bytes;
  body.reserve(static_cast<std::size_t>(std::min(room, MAX_RESERVED_BODY_BYTES)));
  // A large announced body: its pages are faulted in on a thread of their own, a little ahead
  // of the bytes, instead of by the thread that receives them.
  std::optional<sys::Follower> filler;
  if (content_length_ && *content_length_ >= PREFAULT_MIN_BYTES &&
      body.capacity() >= *content_length_) {
    filler.emplace([room = body.data(), size = std::uint64_t{body.capacity()},
                    faulted = std::uint64_t{0}](std::uint64_t stored, bool last) mutable {
      if (last) return std::uint64_t{0};
      const std::uint64_t target = std::min(size, stored + PREFAULT_AHEAD_BYTES);
      if (target > faulted) {
        sys::populate(room + faulted, static_cast<std::size_t>(target - faulted));
        faulted = target;
      }
      return faulted == size ? UINT64_MAX : faulted - PREFAULT_AHEAD_BYTES / 2;
    });
    hop.filler = &*filler;
  }
  hop.sink = &body;
  hop.observer = &on_piece;
  hop.max_body = max_bytes;
  hop.reading_body = true;
  hop.body_complete = hop.body_length == 0;
  if (s.attached && !hop.done) curl_easy_pause(s.easy, CURLPAUSE_CONT);
  const bool in_time = !framing_broken_ && s.pump([&hop] { return hop.body_complete; });
  hop.sink = nullptr;
  hop.observer = nullptr;
  hop.filler = nullptr;
  s.detach();
  if (hop.too_large) return std::unexpected(BodyError::too_large);
  if (hop.body_complete) return {};
  if (!in_time || hop.result != CURLE_OK) return std::unexpected(BodyError::failed);
  // The connection ended before all of the announced length, or without closing TLS.
  if (hop.body_length || (hop.body_until_close && !hop.close_notify)) {
    return std::unexpected(BodyError::failed);
  }
  return {};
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
  // The body's framing is checked here (body_framing), not by curl's lenient reading.
  set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_SSL_CTX_FUNCTION, &watch_close_notify);
  set(CURLOPT_SSL_CTX_DATA, &state->hop.close_notify);
  set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, &Hop::on_header);
  set(CURLOPT_HEADERDATA, &state->hop);
  set(CURLOPT_WRITEFUNCTION, &Hop::on_body);
  set(CURLOPT_WRITEDATA, &state->hop);
  // curl never reads proxies from the environment: an empty list or proxy is explicit.
  set(CURLOPT_NOPROXY, state->proxies.no_proxy.c_str());
  if (!state->options.ca_file.empty()) {
    set(CURLOPT_CAINFO, state->options.ca_file.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  for (const auto& entry : state->options.connect_to) ok = ok && append(state->connect_to, entry);
  if (state->connect_to) set(CURLOPT_CONNECT_TO, state->connect_to.get());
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
    authorization = "Basic " + base64(percent_decode(address.username()) + ":" +
                                      percent_decode(address.password()));
  }

  url::ParsedUrl current = address;
  std::optional<std::string> referer;
  int redirects = 0;
  while (true) {
    if (current.scheme() != "https") return std::unexpected(with_url("builder error", current));
    s.detach();
    Hop& hop = s.hop = Hop(current, authorization, referer);
    if (!hop.header_list_whole) return std::unexpected(with_url("builder error", current));

    const std::string target = current.without_credentials().serialize_without_fragment();
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, hop.header_list.get());
    curl_easy_setopt(h, CURLOPT_PROXY, s.proxies.for_scheme(current.scheme()).c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, s.remaining_ms());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, s.remaining_ms());
    if (curl_multi_add_handle(s.multi, h) != CURLM_OK) {
      return std::unexpected(with_url("builder error", current));
    }
    s.attached = true;

    const bool in_time = s.pump([&] { return hop.head_done; });
    if (!in_time || !hop.head_done) {
      s.detach();
      // A reply that is not HTTP comes back as an unsupported protocol: a send failure too.
      if (hop.result == CURLE_URL_MALFORMAT) {
        return std::unexpected(with_url("builder error", current));
      }
      return std::unexpected(with_url("error sending request", address));
    }

    HttpResponse response;
    response.state_ = state_;
    response.status_ = hop.status;
    response.headers_ = hop.headers;
    const BodyFraming framing = body_framing(hop.status, hop.headers);
    response.framing_broken_ = framing.broken;
    response.content_length_ = framing.length;
    hop.body_length = framing.length;
    hop.body_until_close = framing.until_close;

    const bool redirect_status = std::find(REDIRECT_STATUSES.begin(), REDIRECT_STATUSES.end(),
                                           hop.status) != REDIRECT_STATUSES.end();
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

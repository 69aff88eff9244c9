/*
 * A loopback HTTPS test server and a CONNECT proxy, both built on `ServerCore`. It provides one
 * acceptor thread per listener, one thread per connection, a record of every request head, and a
 * stop that shuts open sockets and joins every thread. The HTTPS server completes a TLS handshake
 * with the shared test certificate, reads request heads, asks the handler for a `Reply` and writes
 * it with the chosen framing, pacing or drop. The proxy answers a CONNECT to a loopback port and
 * relays bytes both ways. Each destructor stops the core before releasing anything the connection
 * threads use.
 */
#include "support/https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace albumeer::testing {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Binding port 0 lets the kernel choose a free port, which `getsockname` reads back into `port`.
// The backlog is 64 pending connections.
int listen_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Parses the head of one request ("line\r\nname: value\r\n...\r\n").
RecordedRequest parse_head(std::string_view head) {
  RecordedRequest request;
  request.head = std::string(head);
  std::size_t pos = head.find("\r\n");
  request.request_line = std::string(head.substr(0, pos));
  while (pos != std::string_view::npos && pos + 2 < head.size()) {
    const std::size_t start = pos + 2;
    pos = head.find("\r\n", start);
    const auto line = head.substr(start, pos == std::string_view::npos ? pos : pos - start);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return request;
}

// Stop-aware bookkeeping shared by both servers.
struct ServerCore {
  // `wake` is a pipe: writing to it ends the acceptor's poll when stopping.
  int listen_fd = -1;
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::mutex mutex;
  std::condition_variable stopped_cv;
  bool stopping = false;
  // Sockets still in use, so `stop` can shut them down and unblock reads that would otherwise wait
  // for their timeout.
  std::set<int> open_fds;
  std::vector<std::thread> threads;
  std::vector<RecordedRequest> requests;
  std::thread acceptor;

  // Sleeps, cut short by the server's stop. False when stopping.
  bool sleep_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    // `wait_for` with a predicate returns true once stopping is set, so this returns true only
    // when the full delay passed.
    return !stopped_cv.wait_for(lock, delay, [&] { return stopping; });
  }

  void record(RecordedRequest request) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
  }

  template <typename OnConnection>
  void start(OnConnection on_connection) {
    ::signal(SIGPIPE, SIG_IGN);
    listen_fd = listen_loopback(port);
    if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    acceptor = std::thread([this, on_connection] {
      while (true) {
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Any activity on the wake pipe means `stop` was called.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // `stopping` is checked under the same lock that `stop` sets it under, so no connection
        // thread is added after `stop` has shut the sockets it knew of.
        std::lock_guard lock(mutex);
        if (stopping) {
          ::close(fd);
          return;
        }
        open_fds.insert(fd);
        // The connection thread closes its own socket once the handler returns.
        threads.emplace_back([this, fd, on_connection] {
          on_connection(fd);
          std::lock_guard inner(mutex);
          open_fds.erase(fd);
          ::close(fd);
        });
      }
    });
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      for (int fd : open_fds) ::shutdown(fd, SHUT_RDWR);
    }
    stopped_cv.notify_all();
    // Wakes the acceptor. It is joined before `threads` is taken, so the list cannot grow after
    // the swap.
    [[maybe_unused]] auto n = ::write(wake[1], "x", 1);
    if (acceptor.joinable()) acceptor.join();
    std::vector<std::thread> to_join;
    {
      std::lock_guard lock(mutex);
      to_join.swap(threads);
    }
    // Joining happens outside the lock, because each finishing connection thread takes the mutex
    // to remove its socket.
    for (auto& t : to_join) t.join();
    ::close(listen_fd);
    ::close(wake[0]);
    ::close(wake[1]);
  }
};

// The certificate and key are read from the shared PEM texts. Only TLS 1.2 and later are accepted.
SSL_CTX* make_server_context() {
  const auto& certs = TestCertificates::shared();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  BIO* cert_bio =
      BIO_new_mem_buf(certs.server_cert_pem.data(), static_cast<int>(certs.server_cert_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO* key_bio =
      BIO_new_mem_buf(certs.server_key_pem.data(), static_cast<int>(certs.server_key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  return ctx;
}

}  // namespace

// The text between the first and second spaces: "GET /x HTTP/1.1" gives "/x", and "CONNECT a:443
// HTTP/1.1" gives "a:443".
std::string RecordedRequest::target() const {
  const auto first = request_line.find(' ');
  const auto second = request_line.find(' ', first + 1);
  return request_line.substr(first + 1, second - first - 1);
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Names are compared case-insensitively, and the first matching header wins.
    if (lower(key) == lower(name)) return value;
  }
  return std::nullopt;
}

// A byte pattern that depends only on the absolute offset, so any slice of a large body can be
// produced or checked on its own. For example, offset 1 gives 131 and offset 2048 gives 1, since
// 2048 * 131 has a low byte of 0 and 2048 >> 11 is 1.
void generated_bytes(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t x = offset + i;
    out[i] = static_cast<std::uint8_t>((x * 131) ^ (x >> 11));
  }
}

struct HttpsServer::Impl {
  ServerCore core;
  Handler handler;
  SSL_CTX* ctx = nullptr;

  static int on_alpn(SSL*, const unsigned char**, unsigned char*, const unsigned char* in,
                     unsigned int inlen, void*) {
    // Remembered on the connection and refused: the server speaks HTTP/1.1 only.
    thread_local_alpn() = std::string(reinterpret_cast<const char*>(in), inlen);
    // NOACK selects no protocol, so the handshake goes on without ALPN and the connection speaks
    // HTTP/1.1.
    return SSL_TLSEXT_ERR_NOACK;
  }
  // The callback and `serve` run on the same connection thread during `SSL_accept`, so the value
  // read afterwards belongs to this connection.
  static std::string& thread_local_alpn() {
    thread_local std::string alpn;
    return alpn;
  }

  bool write_all(SSL* ssl, std::string_view bytes) {
    while (!bytes.empty()) {
      const int n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Writes the body bytes [0, size) with the reply's pacing; false when the connection went
  // away or the reply drops it.
  bool write_body(SSL* ssl, const Reply& reply, std::uint64_t size, bool chunked) {
    // Writing stops at the drop point if there is one. For example, size 1000 with a drop after
    // 300 sends 300 bytes and then returns false, so the connection closes mid-body.
    const std::uint64_t stop_at = std::min(size, reply.drop_after_body_bytes.value_or(size));
    // Without trickling, the body goes out in 256 KiB pieces; with trickling, it goes in
    // `trickle_bytes` pieces, each preceded by a stop-aware sleep.
    const std::size_t piece = reply.trickle_bytes > 0 ? reply.trickle_bytes : 256 * 1024;
    std::string buffer;
    for (std::uint64_t offset = 0; offset < stop_at;) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(piece, stop_at - offset));
      if (reply.trickle_bytes > 0 && !core.sleep_for(reply.trickle_interval)) return false;
      if (reply.generated_body) {
        buffer.resize(n);
        generated_bytes(offset, reinterpret_cast<std::uint8_t*>(buffer.data()), n);
      } else {
        buffer.assign(reply.body, static_cast<std::size_t>(offset), n);
      }
      if (chunked) {
        char size_line[32];
        // The chunk size is written in hex: a 300-byte piece is sent as "12c\r\n", then the bytes,
        // then "\r\n".
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
        buffer = size_line + buffer + "\r\n";
      }
      if (!write_all(ssl, buffer)) return false;
      offset += n;
    }
    if (stop_at < size) return false;
    // The zero-length chunk ends a chunked body.
    if (chunked) return write_all(ssl, "0\r\n\r\n");
    return true;
  }

  // Answers one request; false when the connection must close.
  bool answer(SSL* ssl, const Reply& reply) {
    if (reply.drop_before_head) return false;
    // A raw reply is sent exactly as given and always ends the connection.
    if (reply.raw) {
      write_all(ssl, *reply.raw);
      return false;
    }
    if (reply.delay_before_head.count() > 0 && !core.sleep_for(reply.delay_before_head)) {
      return false;
    }
    const std::uint64_t size = reply.generated_body ? *reply.generated_body : reply.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status);
    if (!reply.reason.empty()) head += " " + reply.reason;
    head += "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    const bool chunked = reply.framing == Reply::Framing::chunked;
    const bool close = reply.framing == Reply::Framing::close;
    if (chunked) head += "Transfer-Encoding: chunked\r\n";
    // Content-Length is computed from the body for content-length framing unless it is overridden.
    // With other framing, it is sent only when overridden.
    if (reply.framing == Reply::Framing::content_length) {
      head += "Content-Length: " + reply.content_length.value_or(std::to_string(size)) + "\r\n";
    } else if (reply.content_length) {
      head += "Content-Length: " + *reply.content_length + "\r\n";
    }
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    if (!write_all(ssl, head)) return false;
    if (!write_body(ssl, reply, size, chunked)) return false;
    // The connection stays open only for a reply that neither asks for close nor overrides
    // Content-Length.
    return !close && !reply.content_length;
  }

  void serve(int fd) {
    // A 30-second receive timeout ends a connection whose client stops sending.
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    thread_local_alpn().clear();
    if (SSL_accept(ssl) == 1) {
      std::string buffer;
      bool open = true;
      bool close_notify = true;
      while (open) {
        std::size_t end;
        // Reads until a whole head is buffered. Any bytes after the blank line stay in `buffer`
        // for the next request.
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
          char chunk[4096];
          const int n = SSL_read(ssl, chunk, sizeof chunk);
          if (n <= 0) {
            open = false;
            break;
          }
          buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (!open) break;
        RecordedRequest request = parse_head(std::string_view(buffer).substr(0, end + 4));
        // The ALPN text the client offered, if any, is added to the recorded request.
        request.alpn_offered = thread_local_alpn();
        buffer.erase(0, end + 4);
        core.record(request);
        const Reply reply = handler(request);
        open = answer(ssl, reply);
        // Whether to send TLS close_notify on exit follows the last reply handled.
        close_notify = reply.close_notify;
      }
      if (close_notify) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }
};

HttpsServer::HttpsServer(Handler handler) : impl_(std::make_shared<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->ctx = make_server_context();
  // The ALPN callback is registered so offered protocols are captured and then refused.
  SSL_CTX_set_alpn_select_cb(impl_->ctx, &Impl::on_alpn, nullptr);
  Impl* impl = impl_.get();
  // The connection threads use a plain pointer. The destructor stops and joins them before `impl_`
  // can go away.
  impl_->core.start([impl](int fd) { impl->serve(fd); });
}

HttpsServer::~HttpsServer() {
  // All connection threads are joined here, before the TLS context they use is freed.
  impl_->core.stop();
  SSL_CTX_free(impl_->ctx);
}

std::uint16_t HttpsServer::port() const { return impl_->core.port; }

std::string HttpsServer::url(std::string_view path, std::string_view host) const {
  return "https://" + std::string(host) + ":" + std::to_string(port()) + std::string(path);
}

std::vector<RecordedRequest> HttpsServer::requests() const {
  std::lock_guard lock(impl_->core.mutex);
  return impl_->core.requests;
}

struct ConnectProxy::Impl {
  ServerCore core;

  static bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void serve(int fd) {
    std::string buffer;
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    RecordedRequest request = parse_head(std::string_view(buffer).substr(0, end + 4));
    core.record(request);
    // "CONNECT host:port HTTP/1.1": only loopback targets are reached.
    const std::string authority = request.target();
    // Host and port split at the last colon: "localhost:8443" gives localhost and 8443. With no
    // colon, the port is 0 and the request is refused.
    const auto colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    const int port = colon == std::string::npos ? 0 : std::atoi(authority.c_str() + colon + 1);
    if (!request.request_line.starts_with("CONNECT ") ||
        (host != "localhost" && host != "127.0.0.1") || port <= 0) {
      send_all(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    // The tunnel always connects to the IPv4 loopback address, whichever of the two host names was
    // given.
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(upstream);
      send_all(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    {
      std::lock_guard lock(core.mutex);
      // Registering the upstream socket lets `stop` shut it down too, which ends a relay blocked
      // in poll or recv.
      core.open_fds.insert(upstream);
    }
    if (send_all(fd, "HTTP/1.1 200 Connection established\r\n\r\n") &&
        send_all(upstream, std::string_view(buffer).substr(end + 4))) {
      relay(fd, upstream);
    }
    std::lock_guard lock(core.mutex);
    core.open_fds.erase(upstream);
    ::close(upstream);
  }

  static void relay(int a, int b) {
    char chunk[64 * 1024];
    while (true) {
      pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      // The relay ends on 30 seconds without traffic, on a poll error, or when either side closes
      // or fails.
      if (::poll(fds, 2, 30000) <= 0) return;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) continue;
        const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        // Data read from one socket goes to the other: index 1 - i is the peer.
        if (!send_all(fds[1 - i].fd, std::string_view(chunk, static_cast<std::size_t>(n)))) return;
      }
    }
  }
};

ConnectProxy::ConnectProxy() : impl_(std::make_shared<Impl>()) {
  Impl* impl = impl_.get();
  impl_->core.start([impl](int fd) { impl->serve(fd); });
}

ConnectProxy::~ConnectProxy() { impl_->core.stop(); }

std::uint16_t ConnectProxy::port() const { return impl_->core.port; }

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::vector<RecordedRequest> ConnectProxy::requests() const {
  std::lock_guard lock(impl_->core.mutex);
  return impl_->core.requests;
}

}  // namespace albumeer::testing

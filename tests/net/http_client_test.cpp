#include "net/http_client.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>

#include "support/https_server.h"

namespace albumeer::net {
namespace {

using namespace std::chrono_literals;
using testing::HttpsServer;
using testing::Reply;

HttpClient make_client(std::chrono::milliseconds timeout = 600s,
                       ProxyConfig proxies = ProxyConfig{}) {
  HttpClientOptions options;
  options.timeout = timeout;
  options.ca_file = testing::TestCertificates::shared().ca_file;
  options.proxies = std::move(proxies);
  auto client = HttpClient::build(std::move(options));
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

std::string body_text(HttpResponse& response, std::uint64_t cap = 1 << 20) {
  auto body = response.read_body(cap);
  if (!body) return "<body error>";
  return std::string(body->begin(), body->end());
}

// Header names as the server read them, in order.
std::vector<std::string> header_names(const testing::RecordedRequest& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    names.push_back(lower);
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(HttpClient, SendsOnlyTheProfileHeadersOverHttp11WithoutAlpn) {
  HttpsServer server([](const auto&) { return Reply::ok("hello"); });
  auto client = make_client();
  auto response = client.get(server.url("/m/feed?channel=beta&t=5#frag"));
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->content_length(), 5u);
  EXPECT_EQ(body_text(*response), "hello");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line, "GET /m/feed?channel=beta&t=5 HTTP/1.1");
  EXPECT_EQ(header_names(requests[0]), (Names{"accept", "host"}));
  EXPECT_EQ(requests[0].header("accept"), "*/*");
  EXPECT_EQ(requests[0].header("host"), "localhost:" + std::to_string(server.port()));
  EXPECT_EQ(requests[0].alpn_offered, "");
}

TEST(HttpClient, CredentialsBecomeBasicAuthorizationAndStayOutOfFailureTexts) {
  HttpsServer server([](const testing::RecordedRequest& request) {
    if (request.target().starts_with("/drop")) {
      Reply r;
      r.drop_before_head = true;
      return r;
    }
    return Reply::ok("");
  });
  auto client = make_client();
  const std::string base = "https://us%20er:p%40ss@localhost:" + std::to_string(server.port());
  auto response = client.get(base + "/ok");
  ASSERT_TRUE(response.has_value()) << response.error();
  // "us er:p@ss"
  EXPECT_EQ(server.requests().at(0).header("authorization"), "Basic dXMgZXI6cEBzcw==");
  EXPECT_EQ(server.requests().at(0).request_line, "GET /ok HTTP/1.1");

  auto failed = make_client().get(base + "/drop?q=1");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "error sending request for url (https://localhost:" +
                                std::to_string(server.port()) + "/drop?q=1)");
}

// /hop/N redirects to /hop/N-1 until /hop/0 answers 200.
Reply hop_chain(const testing::RecordedRequest& request) {
  const std::string target = request.target();
  if (!target.starts_with("/hop/")) return Reply::ok("?");
  const int n = std::stoi(target.substr(5));
  if (n == 0) return Reply::ok("arrived");
  return Reply::redirect(302, "/hop/" + std::to_string(n - 1));
}

TEST(HttpClient, FollowsTenRedirectsAndRefusesTheEleventh) {
  HttpsServer server(hop_chain);
  auto ten = make_client().get(server.url("/hop/10"));
  ASSERT_TRUE(ten.has_value()) << ten.error();
  EXPECT_EQ(ten->status(), 200);
  EXPECT_EQ(body_text(*ten), "arrived");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 11u);
  EXPECT_FALSE(requests[0].header("referer").has_value());
  EXPECT_EQ(requests[1].header("referer"), server.url("/hop/10"));
  EXPECT_EQ(requests[10].header("referer"), server.url("/hop/1"));

  auto eleven = make_client().get(server.url("/hop/11"));
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error(), "error following redirect for url (" + server.url("/hop/1") + ")");
}

TEST(HttpClient, RedirectStatusesAndLocations) {
  HttpsServer server([](const testing::RecordedRequest& request) {
    const std::string target = request.target();
    if (target == "/302-bare") {
      Reply r;
      r.status = 302;
      r.reason = "Found";
      r.body = "no location";
      return r;
    }
    if (target.starts_with("/status/")) {
      return Reply::redirect(std::stoi(target.substr(8)), "/done");
    }
    if (target == "/to-http") return Reply::redirect(301, "http://localhost/plain");
    if (target == "/to-ftp") return Reply::redirect(308, "ftp://localhost/file");
    return Reply::ok("done");
  });

  auto bare = make_client().get(server.url("/302-bare"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->status(), 302);
  EXPECT_EQ(body_text(*bare), "no location");

  for (const char* status : {"301", "302", "303", "307", "308"}) {
    auto followed = make_client().get(server.url(std::string("/status/") + status));
    ASSERT_TRUE(followed.has_value()) << status;
    EXPECT_EQ(followed->status(), 200) << status;
  }
  for (const auto& request : server.requests()) {
    EXPECT_TRUE(request.request_line.starts_with("GET ")) << request.request_line;
  }

  auto to_http = make_client().get(server.url("/to-http"));
  ASSERT_FALSE(to_http.has_value());
  EXPECT_EQ(to_http.error(), "builder error for url (http://localhost/plain)");
  auto to_ftp = make_client().get(server.url("/to-ftp"));
  ASSERT_FALSE(to_ftp.has_value());
  EXPECT_EQ(to_ftp.error(), "builder error for url (ftp://localhost/file)");
}

TEST(HttpClient, AuthorizationIsDroppedWhenTheHostChanges) {
  std::uint16_t port = 0;
  HttpsServer server([&port](const testing::RecordedRequest& request) {
    const std::string target = request.target();
    if (target == "/same") return Reply::redirect(302, "/end#x");
    if (target == "/other") {
      return Reply::redirect(302, "https://127.0.0.1:" + std::to_string(port) + "/end");
    }
    return Reply::ok("end");
  });
  port = server.port();
  const std::string base = "https://u:p@localhost:" + std::to_string(port);
  ASSERT_TRUE(make_client().get(base + "/same#frag").has_value());
  ASSERT_TRUE(make_client().get(base + "/other").has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(header_names(requests[0]), (Names{"accept", "host", "authorization"}));
  EXPECT_EQ(header_names(requests[1]), (Names{"accept", "host", "authorization", "referer"}));
  EXPECT_EQ(header_names(requests[3]), (Names{"accept", "host", "referer"}));
  EXPECT_EQ(requests[1].header("authorization"), "Basic dTpw");
  EXPECT_EQ(requests[1].header("referer"), server.url("/same"));
  EXPECT_FALSE(requests[3].header("authorization").has_value());
  EXPECT_EQ(requests[3].header("host"), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(requests[3].header("referer"), server.url("/other"));
  // The bytes on the wire, in the profile's order.
  EXPECT_EQ(requests[1].head,
            "GET /end HTTP/1.1\r\naccept: */*\r\nhost: localhost:" + std::to_string(port) +
                "\r\nauthorization: Basic dTpw\r\nreferer: " + server.url("/same") + "\r\n\r\n");
}

TEST(HttpClient, EachHeaderIsAListEntryOfItsOwn) {
  // curl sends a list entry as one line: none may hold a line break.
  const auto address = url::ParsedUrl::parse("https://u:p@example.com:8443/a").value();
  EXPECT_EQ(request_header_entries(address, "Basic dTpw", "https://example.com/r"),
            (Names{"Host:", "accept: */*", "host: example.com:8443", "authorization: Basic dTpw",
                   "referer: https://example.com/r"}));
  const auto plain = url::ParsedUrl::parse("https://example.com/a").value();
  EXPECT_EQ(request_header_entries(plain, std::nullopt, std::nullopt),
            (Names{"Host:", "accept: */*", "host: example.com"}));
}

TEST(HttpClient, DeadlineBeforeTheHeadIsASendFailureAndDuringTheBodyABodyFailure) {
  // Only the deadline can end either wait: the head never comes, the body never ends.
  HttpsServer server([](const testing::RecordedRequest& request) {
    Reply r = Reply::ok(std::string(600, 'x'));
    if (request.target() == "/late-head") r.delay_before_head = 3600s;
    if (request.target() == "/slow-body") {
      r.trickle_bytes = 1;
      r.trickle_interval = 1s;
    }
    return r;
  });
  auto late = make_client(2s).get(server.url("/late-head"));
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "error sending request for url (" + server.url("/late-head") + ")");

  // The head comes at once; the deadline is long enough for any machine to read it.
  auto slow = make_client(20s).get(server.url("/slow-body"));
  ASSERT_TRUE(slow.has_value()) << slow.error();
  EXPECT_EQ(slow->read_body(1 << 20).error(), HttpResponse::BodyError::failed);
}

TEST(HttpClient, BodyFailuresAndCap) {
  HttpsServer server([](const testing::RecordedRequest& request) {
    const std::string target = request.target();
    Reply r = Reply::ok("0123456789");
    if (target == "/short") r.content_length = "20";
    if (target == "/drop") r.drop_after_body_bytes = 4;
    if (target == "/chunked") r.framing = Reply::Framing::chunked;
    if (target == "/close") r.framing = Reply::Framing::close;
    if (target == "/gzip") r.headers.emplace_back("Content-Encoding", "gzip");
    return r;
  });
  struct Case {
    const char* path;
    std::uint64_t cap;
    std::optional<std::uint64_t> announced;
    std::expected<std::string, HttpResponse::BodyError> body;
  };
  using E = HttpResponse::BodyError;
  const Case cases[] = {
      {"/plain", 10, 10, "0123456789"},
      {"/plain", 9, 10, std::unexpected(E::too_large)},
      {"/short", 100, 20, std::unexpected(E::failed)},
      {"/drop", 100, 10, std::unexpected(E::failed)},
      {"/chunked", 10, std::nullopt, "0123456789"},
      {"/chunked", 9, std::nullopt, std::unexpected(E::too_large)},
      {"/close", 10, std::nullopt, "0123456789"},
      {"/gzip", 10, 10, "0123456789"},
  };
  for (const auto& c : cases) {
    auto response = make_client().get(server.url(c.path));
    ASSERT_TRUE(response.has_value()) << c.path;
    EXPECT_EQ(response->content_length(), c.announced) << c.path;
    std::string seen;
    auto body = response->read_body(c.cap, [&seen](std::span<const std::uint8_t> piece) {
      seen.append(piece.begin(), piece.end());
    });
    if (c.body) {
      ASSERT_TRUE(body.has_value()) << c.path;
      EXPECT_EQ(std::string(body->begin(), body->end()), *c.body) << c.path;
      // The observer saw every stored byte once, in order.
      EXPECT_EQ(seen, *c.body) << c.path;
    } else {
      ASSERT_FALSE(body.has_value()) << c.path;
      EXPECT_EQ(body.error(), c.body.error()) << c.path;
    }
  }
}

TEST(HttpClient, TheClientChecksTheBodyFramingItself) {
  // /length/ names the Content-Length values sent: ";" between header lines, "_" for a blank,
  // "~" for a comma. The connection closes after the ten body bytes.
  HttpsServer server([](const testing::RecordedRequest& request) {
    const std::string target = request.target();
    Reply r = Reply::ok("0123456789");
    r.framing = Reply::Framing::close;
    if (target == "/tls-cut" || target == "/tls-cut-after-length" || target.ends_with("-cut")) {
      r.close_notify = false;
    }
    // /te/CODINGS[-cut]: a Transfer-Encoding that is not chunked, so the body ends at the close.
    if (target.starts_with("/te/")) {
      std::string codings = target.substr(4, target.find('-') - 4);
      for (char& c : codings) c = c == '~' ? ',' : c;
      r.headers.emplace_back("Transfer-Encoding", codings);
      r.content_length = "4";
    }
    if (target == "/tls-cut-after-length") r.content_length = "10";
    if (target.starts_with("/length/")) {
      std::string values = target.substr(8);
      for (char& c : values) c = c == '_' ? ' ' : c == '~' ? ',' : c;
      std::size_t next;
      while ((next = values.find(';')) != std::string::npos) {
        r.headers.emplace_back("Content-Length", values.substr(0, next));
        values.erase(0, next + 1);
      }
      r.content_length = values;
    }
    return r;
  });
  using E = HttpResponse::BodyError;
  const struct {
    const char* path;
    std::optional<std::uint64_t> announced;
    std::expected<std::string, E> body;
  } cases[] = {
      {"/length/10", 10, "0123456789"},
      {"/length/010", 10, "0123456789"},
      {"/length/_10_", 10, "0123456789"},
      {"/length/10;10", 10, "0123456789"},
      {"/length/4", 4, "0123"},
      {"/length/20", 20, std::unexpected(E::failed)},
      {"/length/18446744073709551614", 18446744073709551614u, std::unexpected(E::failed)},
      {"/length/18446744073709551615", UINT64_MAX, std::unexpected(E::failed)},
      {"/length/18446744073709551616", UINT64_MAX, std::unexpected(E::failed)},
      {"/length/99999999999999999999999999", UINT64_MAX, std::unexpected(E::failed)},
      {"/close", std::nullopt, "0123456789"},
      {"/tls-cut-after-length", 10, "0123456789"},
      // A coding other than chunked, last, overrides the length; the close ends the body.
      {"/te/gzip", std::nullopt, "0123456789"},
      {"/te/gzip-cut", std::nullopt, std::unexpected(E::failed)},
      {"/te/chunked~gzip-cut", std::nullopt, std::unexpected(E::failed)},
      // Broken framing: no announced length, and the body is a failure.
      {"/tls-cut", std::nullopt, std::unexpected(E::failed)},
      {"/length/10;11", std::nullopt, std::unexpected(E::failed)},
      {"/length/10~_209715201", std::nullopt, std::unexpected(E::failed)},
      {"/length/+10", std::nullopt, std::unexpected(E::failed)},
      {"/length/-10", std::nullopt, std::unexpected(E::failed)},
      {"/length/1_0", std::nullopt, std::unexpected(E::failed)},
      {"/length/0xA", std::nullopt, std::unexpected(E::failed)},
      {"/length/", std::nullopt, std::unexpected(E::failed)},
  };
  for (const auto& c : cases) {
    auto response = make_client().get(server.url(c.path));
    ASSERT_TRUE(response.has_value()) << c.path << ": " << response.error();
    EXPECT_EQ(response->content_length(), c.announced) << c.path;
    auto body = response->read_body(1 << 20);
    if (c.body) {
      ASSERT_TRUE(body.has_value()) << c.path;
      EXPECT_EQ(std::string(body->begin(), body->end()), *c.body) << c.path;
    } else {
      ASSERT_FALSE(body.has_value()) << c.path;
      EXPECT_EQ(body.error(), c.body.error()) << c.path;
    }
  }
}

TEST(HttpClient, AReplyThatIsNotHttpIsASendFailure) {
  using namespace std::string_literals;
  HttpsServer server([](const testing::RecordedRequest& request) {
    Reply r;
    if (request.target() == "/ssh") r.raw = "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n";
    if (request.target() == "/bare-199") r.raw = "HTTP/1.1 199\r\n\r\n";
    if (request.target() == "/cut-199") r.raw = "HTTP/1.1 199";
    if (request.target() == "/garbage") r.raw = "\0\x01\x02 not a head\r\n\r\n"s;
    return r;
  });
  for (const char* path : {"/ssh", "/bare-199", "/cut-199", "/garbage"}) {
    auto response = make_client().get(server.url(path));
    ASSERT_FALSE(response.has_value()) << path;
    EXPECT_EQ(response.error(), "error sending request for url (" + server.url(path) + ")");
  }
}

TEST(HttpClient, ConnectionAndTrustFailuresAreSendFailures) {
  std::string closed_url;
  {
    HttpsServer gone([](const auto&) { return Reply::ok(""); });
    closed_url = gone.url("/x");
  }
  auto refused = make_client().get(closed_url);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "error sending request for url (" + closed_url + ")");

  HttpsServer server([](const auto&) { return Reply::ok(""); });
  HttpClientOptions system_roots;
  system_roots.proxies = ProxyConfig{};
  auto untrusted = HttpClient::build(system_roots)->get(server.url("/x"));
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error(), "error sending request for url (" + server.url("/x") + ")");
  EXPECT_TRUE(server.requests().empty());

  // A trusted certificate for another name is refused too.
  HttpClientOptions other_name;
  other_name.ca_file = testing::TestCertificates::shared().ca_file;
  other_name.proxies = ProxyConfig{};
  other_name.connect_to.push_back("wrong-name.example:443:127.0.0.1:" +
                                  std::to_string(server.port()));
  auto mismatch = HttpClient::build(other_name)->get(std::string("https://wrong-name.example/x"));
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error(), "error sending request for url (https://wrong-name.example/x)");
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, TunnelsThroughTheConfiguredProxyWithItsCredentials) {
  HttpsServer server([](const auto&) { return Reply::ok("via proxy"); });
  testing::ConnectProxy proxy;
  ProxyConfig proxies;
  proxies.https = "http://pu:pp@127.0.0.1:" + std::to_string(proxy.port());
  auto response = make_client(5s, proxies).get(server.url("/p"));
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(body_text(*response), "via proxy");
  const auto tunnels = proxy.requests();
  ASSERT_EQ(tunnels.size(), 1u);
  EXPECT_EQ(tunnels[0].request_line,
            "CONNECT localhost:" + std::to_string(server.port()) + " HTTP/1.1");
  EXPECT_EQ(tunnels[0].header("proxy-authorization"), "Basic cHU6cHA=");
  EXPECT_FALSE(server.requests().at(0).header("proxy-authorization").has_value());

  proxies.no_proxy = "localhost";
  ASSERT_TRUE(make_client(5s, proxies).get(server.url("/direct")).has_value());
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace albumeer::net

namespace albumeer::net {
namespace {

const char* const PROXY_VARIABLES[] = {"REQUEST_METHOD", "HTTPS_PROXY", "https_proxy",
                                       "HTTP_PROXY",     "http_proxy",  "ALL_PROXY",
                                       "all_proxy",      "NO_PROXY",    "no_proxy"};

TEST(HttpClient, ProxiesComeFromTheEnvironmentWhenTheClientIsBuilt) {
  HttpsServer server([](const auto&) { return Reply::ok("x"); });
  testing::ConnectProxy a;
  testing::ConnectProxy b;
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> env;
    int via;  // 0 direct, 1 proxy a, 2 proxy b
  } cases[] = {
      {"upper case", {{"HTTPS_PROXY", a.url()}}, 1},
      {"upper before lower", {{"HTTPS_PROXY", a.url()}, {"https_proxy", b.url()}}, 1},
      {"lower alone", {{"https_proxy", b.url()}}, 2},
      {"request method", {{"REQUEST_METHOD", "GET"}, {"HTTPS_PROXY", a.url()}}, 0},
      {"all proxy fills in", {{"all_proxy", b.url()}}, 2},
      {"all proxy does not override", {{"HTTPS_PROXY", a.url()}, {"ALL_PROXY", b.url()}}, 1},
      {"http proxy is not for https", {{"HTTP_PROXY", a.url()}}, 0},
      {"excluded host", {{"HTTPS_PROXY", a.url()}, {"NO_PROXY", "localhost"}}, 0},
      {"nothing set", {}, 0},
  };
  for (const auto& c : cases) {
    for (const char* name : PROXY_VARIABLES) unsetenv(name);
    for (const auto& [name, value] : c.env) setenv(name, value.c_str(), 1);
    const auto before_a = a.requests().size();
    const auto before_b = b.requests().size();
    HttpClientOptions options;
    options.ca_file = testing::TestCertificates::shared().ca_file;
    auto response = HttpClient::build(options)->get(server.url("/p"));
    for (const char* name : PROXY_VARIABLES) unsetenv(name);
    ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error();
    EXPECT_EQ(a.requests().size() - before_a, c.via == 1 ? 1u : 0u) << c.name;
    EXPECT_EQ(b.requests().size() - before_b, c.via == 2 ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace albumeer::net

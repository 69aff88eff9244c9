// Downloads and verifies a MAX_INSTALLER_BYTES installer from a loopback HTTPS server the way
// install_update does, then fetches the same body with the curl command line into sha256sum.
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/https_server.h"
#include "updater/installer_digest.h"
#include "updater/installer_download.h"

namespace {

using namespace albumeer;

// Hashes the bytes testing::generated_bytes yields for offsets 0 to size in 1 MiB blocks, so the
// expected digest never needs the whole body in memory; a size of 2.5 MiB is hashed as blocks of
// 1, 1 and 0.5 MiB.
std::string generated_sha256(std::uint64_t size) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<std::uint8_t> block(1 << 20);
  for (std::uint64_t offset = 0; offset < size; offset += block.size()) {
    // Only the last block can be shorter, because only there does size - offset fall below
    // block.size().
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset));
    testing::generated_bytes(offset, block.data(), n);
    EVP_DigestUpdate(ctx, block.data(), n);
  }
  unsigned char digest[32];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, digest, &n);
  EVP_MD_CTX_free(ctx);
  std::string out;
  // main also requires the line sha256sum prints to begin with this text.
  updater::append_hex_digest(std::span(digest, n), out);
  return out;
}

// Returns the number after field on the first /proc/self/status line that starts with it, read as
// kB and divided by 1024, so "VmHWM:   204800 kB" gives 200; stod skips the spaces and stops at "
// kB", and no matching line gives 0.
double rss_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
  }
  return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

constexpr std::uint64_t SIZE = updater::MAX_INSTALLER_BYTES;
constexpr double MIB = 1024.0 * 1024.0;

// One download and verification, in a child process of its own so that each figure of peak
// memory is that download's alone.
bool measure(const std::string& url, const std::string& expected, const char* label) {
  // Flushed before fork so that output still buffered in the parent is not copied into the child
  // and printed twice.
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return false;
  // The parent reports success only when the child exited normally with status 0, which the child
  // gives only after a download whose digest matched.
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  updater::UpdaterOptions options;
  // Uses the test certificate authority and an empty proxy configuration, so the request goes
  // directly to the loopback server.
  options.adjust_client = [](net::HttpClientOptions& client) {
    client.ca_file = testing::TestCertificates::shared().ca_file;
    client.proxies = net::ProxyConfig{};
  };
  const double rss_before = rss_mib("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  auto installer = updater::download_installer(url, options);
  if (!installer) {
    std::fprintf(stderr, "download failed: %s\n", installer.error().c_str());
    // std::_Exit ends the child at once, running no destructors or atexit handlers copied from the
    // parent.
    std::_Exit(1);
  }
  const double download_seconds = seconds_since(start);
  const bool verified = updater::check_installer_digest(installer->sha256, expected).has_value();
  const double total_seconds = seconds_since(start);
  // VmHWM is this process's peak resident size, and the child is new, so it covers what the child
  // inherited plus this one download.
  const double peak = rss_mib("VmHWM:");
  std::printf(
      "install_update, %s length: download %.3f s (%.1f MiB/s), download+verify %.3f s "
      "(%.1f MiB/s), peak resident memory %.1f MiB = %.2f x installer (%.1f MiB before)%s\n",
      label, download_seconds, SIZE / MIB / download_seconds, total_seconds,
      SIZE / MIB / total_seconds, peak, peak * MIB / SIZE, rss_before,
      verified ? "" : " DIGEST MISMATCH");
  // std::_Exit does not flush stdio, so the report is flushed here.
  std::fflush(stdout);
  std::_Exit(verified ? 0 : 1);
}

int main() {
  // Every target gets a SIZE-byte generated body; /unannounced is framed as chunked, so the client
  // learns no length in advance.
  testing::HttpsServer server([](const testing::RecordedRequest& request) {
    testing::Reply reply;
    reply.generated_body = SIZE;
    if (request.target() == "/unannounced") reply.framing = testing::Reply::Framing::chunked;
    return reply;
  });
  const std::string expected = generated_sha256(SIZE);
  const auto& certificates = testing::TestCertificates::shared();
  std::printf("installer: %.0f MiB over loopback HTTPS\n", SIZE / MIB);
  // The call comes before && ok, so the second run happens even when the first failed.
  bool ok = measure(server.url("/installer"), expected, "announced");
  ok = measure(server.url("/unannounced"), expected, "unannounced") && ok;

  const std::string url = server.url("/installer");
  const std::string command =
      "curl -sS --http1.1 --cacert '" + certificates.ca_file + "' '" + url + "' | sha256sum";
  const auto curl_start = std::chrono::steady_clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[256] = {};
  // Only the first output line is read; it begins with the hex digest.
  const bool read = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  const double curl_seconds = seconds_since(curl_start);
  // Passes only if a line was read, pclose reported status 0 and the line starts with the expected
  // digest.
  const bool curl_ok = read && status == 0 && std::string(line).rfind(expected, 0) == 0;
  std::printf("curl | sha256sum: %.3f s, %.1f MiB/s%s\n", curl_seconds, SIZE / MIB / curl_seconds,
              curl_ok ? "" : " (digest differs or curl failed)");
  return ok && curl_ok ? 0 : 1;
}

// Downloads and verifies a MAX_INSTALLER_BYTES installer from a loopback HTTPS server the way
// install_update does, then fetches the same body with the curl command line into sha256sum.
#include <openssl/evp.h>
#include <sys/resource.h>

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

std::string generated_sha256(std::uint64_t size) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<std::uint8_t> block(1 << 20);
  for (std::uint64_t offset = 0; offset < size; offset += block.size()) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset));
    testing::generated_bytes(offset, block.data(), n);
    EVP_DigestUpdate(ctx, block.data(), n);
  }
  unsigned char digest[32];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, digest, &n);
  EVP_MD_CTX_free(ctx);
  std::string out;
  updater::append_hex_digest(std::span(digest, n), out);
  return out;
}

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

int main() {
  static constexpr std::uint64_t SIZE = updater::MAX_INSTALLER_BYTES;
  constexpr double MIB = 1024.0 * 1024.0;
  testing::HttpsServer server([](const testing::RecordedRequest&) {
    testing::Reply reply;
    reply.generated_body = SIZE;
    return reply;
  });
  const std::string url = server.url("/installer");
  const std::string expected = generated_sha256(SIZE);
  const auto& certificates = testing::TestCertificates::shared();

  updater::UpdaterOptions options;
  options.adjust_client = [&](net::HttpClientOptions& client) {
    client.ca_file = certificates.ca_file;
    client.proxies = net::ProxyConfig{};
  };

  const double rss_before = rss_mib("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  auto installer = updater::download_installer(url, options);
  if (!installer) {
    std::cerr << "download failed: " << installer.error() << "\n";
    return 1;
  }
  const double download_seconds = seconds_since(start);
  const auto verified = updater::verify_installer_digest(*installer, expected);
  const double total_seconds = seconds_since(start);
  const double peak = rss_mib("VmHWM:");
  if (!verified) {
    std::cerr << "digest mismatch\n";
    return 1;
  }
  installer->clear();
  installer->shrink_to_fit();

  std::printf("installer: %.0f MiB over loopback HTTPS\n", SIZE / MIB);
  std::printf("install_update download: %.3f s, %.1f MiB/s\n", download_seconds,
              SIZE / MIB / download_seconds);
  std::printf("install_update download+verify: %.3f s, %.1f MiB/s\n", total_seconds,
              SIZE / MIB / total_seconds);
  std::printf("peak resident memory: %.1f MiB (%.2f x installer; %.1f MiB before the download)\n",
              peak, peak * MIB / SIZE, rss_before);

  const std::string command =
      "curl -sS --http1.1 --cacert '" + certificates.ca_file + "' '" + url + "' | sha256sum";
  const auto curl_start = std::chrono::steady_clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[256] = {};
  const bool read = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  const double curl_seconds = seconds_since(curl_start);
  const bool curl_ok = read && status == 0 && std::string(line).rfind(expected, 0) == 0;
  std::printf("curl | sha256sum: %.3f s, %.1f MiB/s%s\n", curl_seconds, SIZE / MIB / curl_seconds,
              curl_ok ? "" : " (digest differs or curl failed)");
  return curl_ok ? 0 : 1;
}

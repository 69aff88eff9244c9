// Asks the local origin for arbitrary request URLs. Every answer is one of the embedded files,
// or a plain-text failure, always with the local origin's CORS header and a content type.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "appshell/local_origin.h"
#include "context/assets/embedded_assets.h"
#include "context/assets/serve_local_asset.h"

namespace {

using albumeer::context::AssetTable;

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s\nrequest: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

const AssetTable& table() {
  static const AssetTable assets = albumeer::context::embedded_assets();
  return assets;
}

const std::vector<std::vector<std::uint8_t>>& files() {
  static const auto all = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& file : table().files()) {
      auto bytes = table().get(file.key);
      if (!bytes) fail("embedded file does not decode", file.key);
      out.push_back(std::move(*bytes));
    }
    return out;
  }();
  return all;
}

bool is_embedded_file(const std::vector<std::uint8_t>& body) {
  for (const auto& file : files()) {
    if (file == body) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Requests as the scheme handler sees them, and the raw text as it stands.
  for (const std::string& url :
       {std::string(albumeer::appshell::LOCAL_ORIGIN) + std::string(input), std::string(input)}) {
    const auto response = albumeer::context::serve_local_asset(table(), url);
    bool cors = false;
    bool type = false;
    for (const auto& [name, value] : response.headers) {
      cors |= name == "Access-Control-Allow-Origin" && value == albumeer::appshell::LOCAL_ORIGIN;
      type |= name == "Content-Type" && !value.empty();
    }
    if (!cors || !type) fail("answer without its headers", url);
    if (response.status == 200 && !is_embedded_file(response.body)) {
      fail("200 with a body that is no embedded file", url);
    }
    if (response.status != 200 && response.status != 500) fail("unexpected status", url);
  }
  return 0;
}

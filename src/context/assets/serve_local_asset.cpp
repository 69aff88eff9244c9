/*
 * Answers a request URL on the local origin from the asset table. The path is cut out of the URL,
 * percent-decoded and made valid UTF-8, and then up to four asset keys are tried in a fixed order,
 * ending with the index page. The body of an HTML asset goes through the same UTF-8 repair. The
 * content type comes from the bytes or the requested name. A std::exception other than
 * std::bad_alloc becomes a 500 plain-text answer carrying its message.
 */
#include "context/assets/serve_local_asset.h"

#include <exception>
#include <new>
#include <optional>

#include "appshell/local_origin.h"
#include "context/assets/asset_key.h"
#include "context/assets/content_type.h"
#include "context/assets/utf8_text.h"

namespace albumeer::context {

namespace {

// Query and fragment go first, so "…/a.html?x#y" gives "/a.html". A URL off the local origin gives
// an empty path, which answer() treats like the root, so it serves index.html.
std::string_view request_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::string_view origin = appshell::LOCAL_ORIGIN;
  if (!url.starts_with(origin)) return {};
  const std::string_view path = url.substr(origin.size());
  // "app://localhost.other/x" names another host, not a path on this origin.
  if (!path.empty() && path.front() != '/') return {};
  return path;
}

LocalAssetResponse failure(std::string_view text) {
  LocalAssetResponse response;
  response.status = 500;
  response.headers = {{"Content-Type", "text/plain"},
                      {"Access-Control-Allow-Origin", std::string(appshell::LOCAL_ORIGIN)}};
  response.body.assign(text.begin(), text.end());
  return response;
}

LocalAssetResponse answer(const AssetTable& assets, std::string_view request_url) {
  std::string_view path = request_path(request_url);
  // Only one trailing slash is removed, so "/docs/" is looked up as "docs".
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = utf8_lossy(percent_decode(path));
  // One leading "/" is dropped: "/about" becomes "about", while "//about" becomes "/about".
  const std::string name = decoded.empty()          ? std::string("index.html")
                           : decoded.front() == '/' ? decoded.substr(1)
                                                    : decoded;

  // For "about" the keys tried are "about", "about.html", "about/index.html", then "index.html".
  // With the last key as a fallback, any name is served whenever index.html exists.
  const std::string candidates[] = {asset_key(name), asset_key(name + ".html"),
                                    asset_key(name + "/index.html"), asset_key("index.html")};
  for (const std::string& key : candidates) {
    std::optional<std::vector<std::uint8_t>> bytes = assets.get(key);
    if (!bytes) continue;
    // Only keys ending in ".html" get their bytes repaired to UTF-8; every other asset is sent
    // byte for byte.
    if (key.ends_with(".html")) {
      const std::string text =
          utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      bytes->assign(text.begin(), text.end());
    }
    LocalAssetResponse response;
    response.status = 200;
    response.headers = {{"Access-Control-Allow-Origin", std::string(appshell::LOCAL_ORIGIN)},
                        {"Content-Type", choose_content_type(*bytes, name)}};
    response.body = std::move(*bytes);
    return response;
  }
  // Reached only when even "index.html" is missing from the table.
  return failure("asset not found: " + name);
}

}  // namespace

LocalAssetResponse serve_local_asset(const AssetTable& assets, std::string_view request_url) {
  // std::bad_alloc is rethrown rather than answered, because building the 500 answer would itself
  // need memory.
  try {
    return answer(assets, request_url);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

}  // namespace albumeer::context

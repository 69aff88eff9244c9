#include "context/assets/serve_local_asset.h"

#include <gtest/gtest.h>

#include <string>

#include "assets/asset_fixture.h"
#include "context/assets/embedded_assets.h"

namespace albumeer::context {
namespace {

using testing::bytes_of;
using testing::FixtureTable;
using testing::read_dist_file;

using Headers = std::vector<std::pair<std::string, std::string>>;

// Success headers put the CORS header first; Headers is a vector, so the comparisons also check
// this order.
Headers expected_headers(std::string content_type) {
  return {{"Access-Control-Allow-Origin", "app://localhost"},
          {"Content-Type", std::move(content_type)}};
}

struct RequestCase {
  const char* url;
  const char* file;  // under the page build's output
  const char* content_type;
};

// Each URL must give 200 with the named build file's exact bytes and the content type shown.
TEST(ServeLocalAsset, AnswersRequestUrlsFromTheEmbeddedPage) {
  // Query and fragment are dropped, and a "?" after "#" belongs to the fragment. A trailing slash,
  // an empty segment, a "." segment, a backslash and percent escapes, an escaped slash among them,
  // all reach the same key.
  const RequestCase cases[] = {
      {"app://localhost", "index.html", "text/html"},
      {"app://localhost/", "index.html", "text/html"},
      {"app://localhost/index.html", "index.html", "text/html"},
      {"app://localhost/index", "index.html", "text/html"},
      {"app://localhost/?x=1#y", "index.html", "text/html"},
      {"app://localhost/assets/index-BuxHl4Ui.js?v=2#top", "assets/index-BuxHl4Ui.js",
       "text/javascript"},
      {"app://localhost/assets/index-BuxHl4Ui.js#a?b", "assets/index-BuxHl4Ui.js",
       "text/javascript"},
      {"app://localhost/assets/index-gCbHpFBT.css", "assets/index-gCbHpFBT.css", "text/css"},
      {"app://localhost/assets/index-gCbHpFBT.css/", "assets/index-gCbHpFBT.css", "text/css"},
      {"app://localhost/assets//index-gCbHpFBT.css", "assets/index-gCbHpFBT.css", "text/css"},
      {"app://localhost/./assets/index-gCbHpFBT.css", "assets/index-gCbHpFBT.css", "text/css"},
      {"app://localhost/assets\\index-gCbHpFBT.css", "assets/index-gCbHpFBT.css", "text/css"},
      {"app://localhost/%61ssets/index-gCbHpFBT.css", "assets/index-gCbHpFBT.css", "text/css"},
      {"app://localhost/assets%2Findex-gCbHpFBT.css", "assets/index-gCbHpFBT.css", "text/css"},
      {"app://localhost/logo.svg", "logo.svg", "image/svg+xml"},
      // Only one trailing "/" goes: the key drops the empty part, but the type follows the
      // requested name "logo.svg/", which has no known extension.
      {"app://localhost/logo.svg//", "logo.svg", "text/html"},
      // Fallbacks to index.html; its bytes are HTML whatever the name says.
      {"app://localhost/assets/", "index.html", "text/html"},
      {"app://localhost/Index.html", "index.html", "text/html"},
      {"app://localhost/missing.css", "index.html", "text/html"},
      {"app://localhost/assets/../index.html", "index.html", "text/html"},
      {"app://localhost/..", "index.html", "text/html"},
      {"app://localhost/.html", "index.html", "text/html"},
      {"app://localhost/%2", "index.html", "text/html"},
      // Outside the local origin the path is empty.
      {"https://gallery.lumaret.example/logo.svg", "index.html", "text/html"},
      {"app://localhost.other/logo.svg", "index.html", "text/html"},
      {"app://LOCALHOST/logo.svg", "index.html", "text/html"},
      {"", "index.html", "text/html"},
  };
  // The real embedded table is used, so the expected bodies come from the page build on disk.
  const AssetTable assets = embedded_assets();
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.url);
    // Every case expects 200: a missing file is answered with index.html, never with an error
    // status.
    const LocalAssetResponse response = serve_local_asset(assets, c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, expected_headers(c.content_type));
    EXPECT_EQ(response.body, read_dist_file(c.file));
  }
}

// A fixture table shows the key fallbacks apart from the page build.
TEST(ServeLocalAsset, TriesTheHtmlAndIndexKeysBeforeFallingBack) {
  FixtureTable fixture;
  fixture.add("/index.html", "<!doctype html><p>home</p>");
  fixture.add("/about.html", "<p>about</p>");
  fixture.add("/docs/index.html", "<p>docs</p>");
  fixture.add("/notes", "plain notes");
  // Its bytes begin with "<p>", an HTML signature, so it is served as text/html despite its .json
  // name.
  fixture.add("/data.json", "<p>not json</p>");
  const AssetTable assets = fixture.table();

  struct Case {
    const char* url;
    const char* body;
    const char* content_type;
  };
  // /about finds /about.html, /docs with or without its slash finds /docs/index.html, and an
  // unmatched name gets /index.html.
  const Case cases[] = {
      {"app://localhost/about", "<p>about</p>", "text/html"},
      {"app://localhost/docs", "<p>docs</p>", "text/html"},
      {"app://localhost/docs/", "<p>docs</p>", "text/html"},
      {"app://localhost/notes", "plain notes", "text/html"},  // no extension: "any other"
      {"app://localhost/data.json", "<p>not json</p>", "text/html"},
      {"app://localhost/nothing.txt", "<!doctype html><p>home</p>", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const LocalAssetResponse response = serve_local_asset(assets, c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, expected_headers(c.content_type));
    EXPECT_EQ(response.body, bytes_of(c.body));
  }
}

// Each of the two bad bytes in the HTML body becomes a replacement character, while the ".bin"
// answer keeps its bytes as stored and is typed application/octet-stream.
TEST(ServeLocalAsset, RepairsInvalidUtf8InHtmlOnly) {
  FixtureTable fixture;
  fixture.add("/index.html", "<p>\xff\xc3</p>");
  fixture.add("/raw.bin", "\xff\xc3");
  const AssetTable assets = fixture.table();
  EXPECT_EQ(serve_local_asset(assets, "app://localhost/").body,
            bytes_of("<p>\xef\xbf\xbd\xef\xbf\xbd</p>"));
  const LocalAssetResponse raw = serve_local_asset(assets, "app://localhost/raw.bin");
  EXPECT_EQ(raw.body, bytes_of("\xff\xc3"));
  EXPECT_EQ(raw.headers, expected_headers("application/octet-stream"));
}

TEST(ServeLocalAsset, MissingPageGivesServerErrorNamingTheRequest) {
  struct Case {
    const char* url;
    const char* body;
  };
  const Case cases[] = {
      {"app://localhost", "asset not found: index.html"},
      {"app://localhost/a/b/", "asset not found: a/b"},
      {"app://localhost/%E4%BD%A0%FFx", "asset not found: \xe4\xbd\xa0\xef\xbf\xbdx"},
      {"app://localhost//x", "asset not found: /x"},
  };
  // The key is present, so this checks that a stream that fails to decode counts the same as a
  // missing key.
  FixtureTable broken;
  // These three bytes do not decode as Brotli, so get finds the key but returns no value.
  broken.add_stored("/index.html", {1, 2, 3}, 3);
  const AssetTable tables[] = {AssetTable(), broken.table()};
  for (const AssetTable& assets : tables) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      const LocalAssetResponse response = serve_local_asset(assets, c.url);
      EXPECT_EQ(response.status, 500);
      // Failure headers put Content-Type first, the reverse of expected_headers, and the vector
      // comparison checks that order.
      const Headers failure_headers = {{"Content-Type", "text/plain"},
                                       {"Access-Control-Allow-Origin", "app://localhost"}};
      EXPECT_EQ(response.headers, failure_headers);
      EXPECT_EQ(response.body, bytes_of(c.body));
    }
  }
}

}  // namespace
}  // namespace albumeer::context

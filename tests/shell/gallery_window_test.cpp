/*
 * Tests for `open_gallery_window`, `navigate_script` and `GuardedServerUrl`, run against
 * `FakeAppShell`. A text is either refused before anything changes, or normalised, stored in the
 * process-wide `LAST_SERVER_URL`, and then loaded. Loading either navigates the existing "gallery"
 * window with a script and then shows and focuses it, or builds a new window from a spec. Because
 * the stored address outlives each test, tests that read it store their own value first.
 */
#include "shell/gallery_window.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "shell/last_server_url.h"
#include "support/fake_app_shell.h"

namespace albumeer::shell {
namespace {

using testing::FakeAppShell;

// LAST_SERVER_URL is process-wide: each test first stores a value of its own.
void remember(const std::shared_ptr<FakeAppShell>& app, const std::string& url) {
  // Besides storing the address, this builds the gallery window once, so a test that calls it
  // starts with one entry in `built_specs()`.
  ASSERT_TRUE(open_gallery_window(app, url));
}

TEST(NavigateScript, QuotesTheSerializationEscapingQuotesAndBackslashes) {
  EXPECT_EQ(navigate_script("https://a.example/"),
            "window.location.href = \"https://a.example/\";");
  // Each backslash in the address is doubled and each double quote gets a backslash in front. This
  // keeps the address a single JavaScript string literal inside the script.
  EXPECT_EQ(navigate_script("https://a.example/?q=\\\"#\\"),
            "window.location.href = \"https://a.example/?q=\\\\\\\"#\\\\\";");
}

// The first four texts have no scheme or no host and give the invalid-address error. The rest do
// parse, but their scheme is neither http nor https. As the expected error shows, "localhost:8080"
// is read with "localhost" as its scheme.
TEST(OpenGalleryWindow, RejectedTextsChangeNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ERR_INVALID_SERVER_URL},
      {"gallery.example.com", ERR_INVALID_SERVER_URL},
      {"127.0.0.1:8080", ERR_INVALID_SERVER_URL},
      {"http://", ERR_INVALID_SERVER_URL},
      {"localhost:8080", ERR_UNSUPPORTED_SERVER_SCHEME},
      {"ftp://files.example/", ERR_UNSUPPORTED_SERVER_SCHEME},
      {"file:///etc/passwd", ERR_UNSUPPORTED_SERVER_SCHEME},
      {"javascript:alert(1)", ERR_UNSUPPORTED_SERVER_SCHEME},
      {"httpx://a.example/", ERR_UNSUPPORTED_SERVER_SCHEME},
  };
  auto app = std::make_shared<FakeAppShell>();
  remember(app, "https://before.example/");
  auto window = app->window("gallery");
  const auto requests_before = window->requests();
  for (const auto& [url, error] : cases) {
    auto result = open_gallery_window(app, url);
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error(), error) << url;
  }
  // A refused text leaves the address stored by `remember` untouched, makes no window request and
  // builds no window beyond that first one.
  EXPECT_EQ(LAST_SERVER_URL().copy(), "https://before.example/");
  EXPECT_EQ(window->requests(), requests_before);
  EXPECT_EQ(app->built_specs().size(), 1u);
}

// Normalising lower-cases the scheme and host but keeps the path's case. It adds "/" for an empty
// path, trims the surrounding spaces and drops a port that is the scheme's default (443 for https,
// 80 for http). A port such as 8080 is kept.
TEST(OpenGalleryWindow, StoresAndLoadsTheNormalisedSerialization) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://gallery.lumaret.example", "https://gallery.lumaret.example/"},
      {"HTTPS://Gallery.Example.COM/Path", "https://gallery.example.com/Path"},
      {"  https://a.example:443/x  ", "https://a.example/x"},
      {"http://a.example:80", "http://a.example/"},
      {"http://127.0.0.1:8080/p?q=1", "http://127.0.0.1:8080/p?q=1"},
  };
  for (const auto& [url, serialization] : cases) {
    // Each case uses a fresh app, so no gallery window exists and every call builds exactly one.
    auto app = std::make_shared<FakeAppShell>();
    ASSERT_TRUE(open_gallery_window(app, url)) << url;
    EXPECT_EQ(LAST_SERVER_URL().copy(), serialization) << url;
    ASSERT_EQ(app->built_specs().size(), 1u);
    EXPECT_EQ(app->built_specs()[0].url.value, serialization) << url;
  }
}

TEST(OpenGalleryWindow, BuildsTheGalleryWindowWithItsSettings) {
  auto app = std::make_shared<FakeAppShell>();
  ASSERT_TRUE(open_gallery_window(app, "https://a.example/?q=a\\b"));
  const auto specs = app->built_specs();
  ASSERT_EQ(specs.size(), 1u);
  const auto& spec = specs[0];
  EXPECT_EQ(spec.label, "gallery");
  EXPECT_EQ(spec.url.kind, appshell::WebviewUrl::Kind::external);
  EXPECT_EQ(spec.url.value, "https://a.example/?q=a\\b");
  EXPECT_EQ(spec.title, "Albumeer");
  EXPECT_EQ(spec.user_agent, std::string(GALLERY_USER_AGENT));
  EXPECT_EQ(std::string(GALLERY_USER_AGENT).size(), 141u);
  EXPECT_EQ(spec.inner_size, (appshell::LogicalSize{1280.0, 820.0}));
  EXPECT_EQ(spec.min_inner_size, (appshell::LogicalSize{960.0, 640.0}));
  // Platform defaults: visible, focused, resizable, maximizable, placed by the system.
  EXPECT_TRUE(spec.visible);
  EXPECT_TRUE(spec.focused);
  EXPECT_TRUE(spec.resizable);
  EXPECT_TRUE(spec.maximizable);
  // `center` false leaves the placement to the system, one of the platform defaults named above.
  EXPECT_FALSE(spec.center);
  // The window builds no further request of its own.
  EXPECT_TRUE(app->window("gallery")->requests().empty());
}

// When a window labelled "gallery" already exists, each call sends three requests and builds
// nothing. Sending the same address twice still navigates again.
TEST(OpenGalleryWindow, NavigatesAnExistingWindowThenShowsAndFocusesIt) {
  auto app = std::make_shared<FakeAppShell>();
  auto window = app->add_window("gallery");
  // The same address again reloads; a backslash in the query travels escaped.
  ASSERT_TRUE(open_gallery_window(app, "https://a.example/"));
  ASSERT_TRUE(open_gallery_window(app, "https://a.example/"));
  ASSERT_TRUE(open_gallery_window(app, "https://a.example/?q=\\"));
  const std::vector<std::string> expected = {
      "run_script window.location.href = \"https://a.example/\";",        "show", "set_focus",
      "run_script window.location.href = \"https://a.example/\";",        "show", "set_focus",
      "run_script window.location.href = \"https://a.example/?q=\\\\\";", "show", "set_focus"};
  EXPECT_EQ(window->requests(), expected);
  EXPECT_TRUE(app->built_specs().empty());
}

// The window's requests fail, but the call still succeeds: only address parsing and window
// building can produce an error.
TEST(OpenGalleryWindow, WindowRequestFailuresAreIgnored) {
  auto app = std::make_shared<FakeAppShell>();
  app->add_window("gallery")->fail_with("the event loop is closed");
  EXPECT_TRUE(open_gallery_window(app, "https://a.example/"));
}

// The address is stored before the build is tried, so a failed build still leaves it in place. The
// build's error text is returned unchanged.
TEST(OpenGalleryWindow, ABuildFailureGivesItsTextButKeepsTheAddress) {
  auto app = std::make_shared<FakeAppShell>();
  app->fail_builds("cannot create the web view");
  auto result = open_gallery_window(app, "https://failed.example/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "cannot create the web view");
  EXPECT_EQ(LAST_SERVER_URL().copy(), "https://failed.example/");
}

// Sixteen threads race on one app. Each call either succeeds or fails with the fake's
// duplicate-label error, and the stored address is one of the sixteen.
TEST(OpenGalleryWindow, ConcurrentCallsBuildOneWindowAndTheLastWriterWins) {
  auto app = std::make_shared<FakeAppShell>();
  constexpr int CALLS = 16;
  std::vector<std::string> urls;
  for (int i = 0; i < CALLS; ++i) urls.push_back("https://a.example/" + std::to_string(i));
  std::vector<std::expected<void, std::string>> results(CALLS);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < CALLS; ++i) {
      // `i` is captured by value, and `results` is sized in advance, so each thread writes only
      // its own slot without any reallocation.
      threads.emplace_back([&, i] { results[i] = open_gallery_window(app, urls[i]); });
    }
  }
  // Two calls that both find no window both build; the platform refuses the second label.
  for (const auto& result : results) {
    if (!result) {
      EXPECT_EQ(result.error(), "a window with the label `gallery` already exists");
    }
  }
  ASSERT_TRUE(app->window("gallery"));
  const auto stored = LAST_SERVER_URL().copy();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(std::set<std::string>(urls.begin(), urls.end()).contains(*stored));

  // A window now exists, so this call navigates it. Its last three requests are run_script, show
  // and set_focus, which puts the script at size() - 3.
  ASSERT_TRUE(open_gallery_window(app, "https://a.example/final"));
  EXPECT_EQ(LAST_SERVER_URL().copy(), "https://a.example/final");
  const auto requests = app->window("gallery")->requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[requests.size() - 3],
            "run_script window.location.href = \"https://a.example/final\";");
}

// A fresh value copies as nullopt. After `poison`, `store` reports false and `copy` gives nullopt,
// even though a value was stored before.
TEST(GuardedServerUrl, AnUnusableValueSkipsStoresAndCopiesNothing) {
  GuardedServerUrl value;
  EXPECT_EQ(value.copy(), std::nullopt);
  EXPECT_TRUE(value.store("https://a.example/"));
  EXPECT_EQ(value.copy(), "https://a.example/");
  value.poison();
  EXPECT_FALSE(value.store("https://b.example/"));
  EXPECT_EQ(value.copy(), std::nullopt);
}

}  // namespace
}  // namespace albumeer::shell

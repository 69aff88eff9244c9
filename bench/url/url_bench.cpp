// Times this URL parser, and the reference parser where it is built in, over the inputs of the
// URL test data (with their bases) and over a large generated set of ordinary addresses. Prints
// ns per case for each and the ratio, then the time per label of domains with many labels.
// Usage: url_bench [rounds [data|ordinary|labels]]; URL_TESTDATA overrides the data file.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "url/parsed_url.h"
#include "url/wpt_data.h"

#ifdef ALBUMEER_WITH_ADA
#include <ada.h>
#endif

namespace {

using albumeer::url::ParsedUrl;

struct Case {
  std::string input;
  int base = -1;  // index into the set's bases
};

struct InputSet {
  const char* name;
  std::vector<std::string> bases;
  std::vector<Case> cases;
};

InputSet conformance_set(const std::string& path) {
  InputSet set{"urltestdata inputs", {}, {}};
  for (const auto& entry : albumeer::url::testing::read_data(path)) {
    if (!entry.is_object()) continue;
    Case c{entry.at("input").get<std::string>()};
    if (const auto* base = albumeer::url::testing::base_of(entry)) {
      // Entries whose base does not parse test nothing the parsers share.
      if (!ParsedUrl::parse(base->get<std::string>())) continue;
      set.bases.push_back(base->get<std::string>());
      c.base = static_cast<int>(set.bases.size()) - 1;
    }
    set.cases.push_back(std::move(c));
  }
  return set;
}

// A fixed-seed generator, so that every run times the same addresses.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 11);
  }
  std::size_t below(std::size_t n) { return next() % n; }
  bool percent(unsigned p) { return next() % 100 < p; }
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[below(N)];
  }
};

// Gallery-like addresses: hosts of every kind, ports, user info, paths, queries, fragments, and
// relative references of every shape against a handful of bases.
InputSet ordinary_set(std::size_t count) {
  static constexpr const char* SCHEMES[] = {"https", "https", "https", "https", "https",
                                            "http",  "http",  "wss",   "ftp",   "app"};
  static constexpr const char* HOSTS[] = {"gallery.lumaret.example",
                                          "www.example.com",
                                          "cdn3.img.example.net",
                                          "api.example.org",
                                          "Photos.Example.COM",
                                          "localhost",
                                          "127.0.0.1",
                                          "10.1.20.7",
                                          "[2001:db8::1:5]",
                                          "[::1]",
                                          "shop.example.co.uk",
                                          "a.b.c.example",
                                          "downloads.lumaret.example",
                                          "static-eu-west-1.assets.example.io",
                                          "xn--bcher-kva.example",
                                          "b\xC3\xBC"
                                          "cher.example",
                                          "m.example",
                                          "media.gallery.lumaret.example"};
  static constexpr const char* PORTS[] = {":8080", ":443", ":80", ":5173", ":3000", ":8443"};
  static constexpr const char* WORDS[] = {
      "photos", "albums", "2024",        "summer",      "family",    "IMG_4031.jpg",
      "thumbs", "s",      "assets",      "index.html",  "api",       "v2",
      "users",  "42",     "covers",      "a%20b",       "Beach Day", "..",
      ".",      "feeds",  "stable.json", "caf\xC3\xA9", "~me",       "x.png"};
  static constexpr const char* QUERIES[] = {
      "page=3",      "size=large&sort=date", "q=summer+beach", "id=8f2c",   "utm_source=mail&x=",
      "a=1&b=2&c=3", "redirect=%2Fhome",     "q=caf\xC3\xA9",  "lang=en-GB"};
  static constexpr const char* FRAGMENTS[] = {"top", "photo-12", "comments", "", "a b"};
  static constexpr const char* RELATIVE[] = {"/albums/12",
                                             "../covers/a.jpg?size=large",
                                             "photo.jpg",
                                             "?page=2",
                                             "#section",
                                             "//cdn.example/s/app.js",
                                             "./x/../y/z.png",
                                             "/",
                                             "thumbs/",
                                             "../../up?x#y",
                                             "https://other.example/p",
                                             "IMG%201.JPG",
                                             "/setup.exe",
                                             "\\\\windows\\path"};
  InputSet set{
      "ordinary addresses",
      {"https://gallery.lumaret.example/photos/album?x#f", "http://127.0.0.1:5173/index.html",
       "app://localhost/assets/index.html", "https://www.example.com/a/b/c/d"},
      {}};
  Random random;
  set.cases.reserve(count);
  while (set.cases.size() < count) {
    std::string text;
    Case c;
    if (random.percent(30)) {
      c.base = static_cast<int>(random.below(set.bases.size()));
      text = random.pick(RELATIVE);
      if (random.percent(40)) text += random.pick(WORDS);
    } else {
      const std::string scheme = random.pick(SCHEMES);
      text = scheme + "://";
      if (scheme == "app") {
        text += "localhost";
      } else {
        if (random.percent(3)) text += "user:secret@";
        text += random.pick(HOSTS);
        if (random.percent(15)) text += random.pick(PORTS);
      }
      const std::size_t segments = random.below(6);
      for (std::size_t i = 0; i < segments; ++i) text += std::string("/") + random.pick(WORDS);
      if (segments == 0 && random.percent(50)) text += "/";
    }
    if (random.percent(35)) text += std::string("?") + random.pick(QUERIES);
    if (random.percent(15)) text += std::string("#") + random.pick(FRAGMENTS);
    c.input = std::move(text);
    set.cases.push_back(std::move(c));
  }
  return set;
}

using Clock = std::chrono::steady_clock;

// Each parser's best time per case over `repeats` turns, the two taking turns so that both meet
// the same load on a shared machine; `checksum` keeps the work from being optimised away.
template <class Pass>
double best_of(Pass& pass, std::size_t cases, int rounds, double best, std::size_t& checksum) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) checksum += pass();
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  return std::min(best, elapsed.count() / (static_cast<double>(cases) * rounds));
}

void compare(const InputSet& set, int rounds) {
  std::vector<ParsedUrl> bases;
  for (const auto& b : set.bases) bases.push_back(*ParsedUrl::parse(b));
  std::size_t parsed = 0, checksum = 0;
  const auto ours = [&] {
    std::size_t bytes = 0;
    for (const auto& c : set.cases) {
      const auto url =
          c.base < 0 ? ParsedUrl::parse(c.input) : ParsedUrl::parse(c.input, bases[c.base]);
      if (url) bytes += url->href().size();
    }
    return bytes;
  };
  for (const auto& c : set.cases) {
    parsed += (c.base < 0 ? ParsedUrl::parse(c.input) : ParsedUrl::parse(c.input, bases[c.base]))
                  .has_value();
  }
  std::printf("%s: %zu cases, %zu parse\n", set.name, set.cases.size(), parsed);
  constexpr int REPEATS = 40;
  double our_ns = 1e300;
#ifdef ALBUMEER_WITH_ADA
  std::vector<ada::url_aggregator> ada_bases;
  for (const auto& b : set.bases) ada_bases.push_back(*ada::parse<ada::url_aggregator>(b));
  const auto reference = [&] {
    std::size_t bytes = 0;
    for (const auto& c : set.cases) {
      const auto url =
          ada::parse<ada::url_aggregator>(c.input, c.base < 0 ? nullptr : &ada_bases[c.base]);
      if (url) bytes += url->get_href().size();
    }
    return bytes;
  };
  double ada_ns = 1e300;
  checksum += ours() + reference();  // warm-up
  for (int r = 0; r < REPEATS; ++r) {
    our_ns = best_of(ours, set.cases.size(), rounds, our_ns, checksum);
    ada_ns = best_of(reference, set.cases.size(), rounds, ada_ns, checksum);
  }
  std::printf("  this parser: %8.1f ns per case\n", our_ns);
  std::printf("  ada %s:  %8.1f ns per case\n", ADA_VERSION, ada_ns);
  std::printf("  ratio (this parser / ada): %.2f\n", our_ns / ada_ns);
#else
  checksum += ours();  // warm-up
  for (int r = 0; r < REPEATS; ++r)
    our_ns = best_of(ours, set.cases.size(), rounds, our_ns, checksum);
  std::printf("  this parser: %8.1f ns per case\n", our_ns);
  std::printf("  (reference parser not built: no ada.cpp in ALBUMEER_ADA_DIR)\n");
#endif
  std::printf("  (checksum %zu)\n", checksum);
}

// Domains of many non-ASCII labels: the time per label stays flat when the work is linear.
void many_labels() {
  std::printf("domains of many labels (\xC3\xA4.\xC3\xA4...):\n");
  for (const int labels : {1000, 10000, 100000}) {
    std::string input = "https://";
    for (int i = 0; i < labels; ++i) input += i == 0 ? "\xC3\xA4" : ".\xC3\xA4";
    input += "/";
    const int rounds = 1000000 / labels;
    const auto start = Clock::now();
    std::size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) bytes += ParsedUrl::parse(input)->host().size();
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    std::printf("  %6d labels: %6.1f ns per label (checksum %zu)\n", labels,
                elapsed.count() / (static_cast<double>(labels) * rounds), bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  std::printf("one thread; machine has %u cores\n", std::thread::hardware_concurrency());
  const std::string only = argc > 2 ? argv[2] : "";
  const char* env_path = std::getenv("URL_TESTDATA");
  if (only.empty() || only == "data") {
    compare(conformance_set(env_path != nullptr ? env_path : URL_TESTDATA_DEFAULT), rounds * 20);
  }
  if (only.empty() || only == "ordinary") compare(ordinary_set(20000), rounds);
  if (only.empty() || only == "labels") many_labels();
  return 0;
}

// Times this URL parser, and the reference parser where it is built in, over the inputs of the
// URL test data (with their bases), over a large generated set of ordinary addresses and over
// ordinary addresses of each kind on its own. Prints ns per case for each and the ratio, then the
// time per label of domains with many labels.
// Usage: url_bench [rounds [data|ordinary|kinds|labels]]; URL_TESTDATA overrides the data file.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// One input to parse, alone when base stays -1, otherwise against the base at that index in its
// InputSet.
struct Case {
  std::string input;
  int base = -1;  // index into the set's bases
};

struct InputSet {
  const char* name;
  std::vector<std::string> bases;
  std::vector<Case> cases;
};

// Keeps each object entry of the data file as a case, skipping other entries; a case whose entry
// has a base gets its own copy appended to bases, so indices count up one per based case even when
// base texts repeat.
InputSet conformance_set(const std::string& path) {
  InputSet set{"urltestdata inputs", {}, {}};
  for (const auto& entry : albumeer::url::testing::read_data(path)) {
    if (!entry.is_object()) continue;
    Case c{entry.at("input").get<std::string>()};
    if (const auto* base = albumeer::url::testing::base_of(entry)) {
      // Entries whose base does not parse test nothing the parsers share.
      if (!ParsedUrl::parse(base->get<std::string>())) continue;
      // Only bases that parse are stored, which compare relies on when it dereferences the parse
      // of every base.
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
  // Each call shifts and xors the 64-bit state three times and returns bits 11 to 42 of the new
  // state.
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 11);
  }
  // n must be nonzero, since the result is a remainder by n.
  std::size_t below(std::size_t n) { return next() % n; }
  // True for results whose remainder by 100 is below p, so percent(30) holds about 30 times in
  // 100.
  bool percent(unsigned p) { return next() % 100 < p; }
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[below(N)];
  }
};

// Gallery-like addresses: hosts of every kind, ports, user info, paths, queries, fragments, and
// relative references of every shape against a handful of bases.
InputSet ordinary_set(std::size_t count) {
  // Repeated entries weight the pick: https comes up 5 times in 10, http 2, and wss, ftp and app
  // once each.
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
  // Includes the dot segments ".." and ".", a space and a percent escape, so path normalisation
  // and encoding are part of the work.
  static constexpr const char* WORDS[] = {
      "photos", "albums", "2024",        "summer",      "family",    "IMG_4031.jpg",
      "thumbs", "s",      "assets",      "index.html",  "api",       "v2",
      "users",  "42",     "covers",      "a%20b",       "Beach Day", "..",
      ".",      "feeds",  "stable.json", "caf\xC3\xA9", "~me",       "x.png"};
  static constexpr const char* QUERIES[] = {
      "page=3",      "size=large&sort=date", "q=summer+beach", "id=8f2c",   "utm_source=mail&x=",
      "a=1&b=2&c=3", "redirect=%2Fhome",     "q=caf\xC3\xA9",  "lang=en-GB"};
  static constexpr const char* FRAGMENTS[] = {"top", "photo-12", "comments", "", "a b"};
  // Covers path-absolute, dot-relative, query-only, fragment-only, scheme-relative and fully
  // absolute references, plus one written with backslashes.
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
  // compare dereferences the parse of each base, so every base here must parse.
  InputSet set{
      "ordinary addresses",
      {"https://gallery.lumaret.example/photos/album?x#f", "http://127.0.0.1:5173/index.html",
       "app://localhost/assets/index.html", "https://www.example.com/a/b/c/d"},
      {}};
  Random random;
  set.cases.reserve(count);
  // About 30 in 100 cases are references against one of the four bases, optionally followed by a
  // word; the rest are absolute. Both kinds then get a query about 35 times in 100 and a fragment
  // about 15 times in 100.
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
      // The app scheme always gets localhost, never user info or a port.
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

// Ordinary addresses of one kind each: hosts of one to four labels from a few hundred names,
// paths of zero to six segments of words, names and numbers of every length.
class KindGenerator {
 public:
  // Joins one to three picked labels, each sometimes suffixed with a number below 100 and always
  // followed by '.', then a top-level ending; "co.uk" adds a further dot, so a result such as
  // "cdn42.img.co.uk" is possible.
  std::string host() {
    static constexpr const char* LABELS[] = {
        "www",     "cdn",     "img",   "static", "api",     "m",    "photos",  "gallery",
        "lumaret", "example", "media", "shop",   "news",    "mail", "assets",  "eu-west-2",
        "files",   "blog",    "dev",   "app",    "my_site", "s3",   "edge-07", "portal"};
    static constexpr const char* TOP[] = {"com",     "org", "net", "io",   "de",  "co.uk",
                                          "example", "fr",  "jp",  "info", "app", "dev"};
    std::string out;
    const std::size_t labels = 1 + random_.below(3);
    for (std::size_t i = 0; i < labels; ++i) {
      out += random_.pick(LABELS);
      if (random_.percent(20)) out += std::to_string(random_.below(100));
      out += '.';
    }
    return out + random_.pick(TOP);
  }
  std::string word() {
    static constexpr const char* WORDS[] = {
        "photos", "albums",     "summer",      "family",   "IMG_4031.jpg", "thumbs",
        "s",      "assets",     "index.html",  "api",      "v2",           "users",
        "covers", "feeds",      "stable.json", "~me",      "x.png",        "article",
        "2024",   "wiki",       "Main_Page",   "search",   "en",           "static",
        "js",     "app.min.js", "style.css",   "products", "item-48213",   "docs"};
    // About 25 in 100 words are numbers below 100000, about 11 in 100 are tokens of 4 to 31
    // characters (15 in 100 of the rest), and the remainder come from the list.
    if (random_.percent(25)) return std::to_string(random_.below(100000));
    if (random_.percent(15)) return token(4 + random_.below(28));
    return random_.pick(WORDS);
  }
  // Letters, digits and '-', as in ids and slugs.
  std::string token(std::size_t length) {
    static constexpr char CHARS[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
    std::string out;
    // sizeof CHARS - 1 leaves out the terminating NUL, so the pick is among the 63 characters
    // shown.
    for (std::size_t i = 0; i < length; ++i) out += CHARS[random_.below(sizeof CHARS - 1)];
    return out;
  }
  std::string path() {
    std::string out;
    // Zero to six segments; a trailing "/" is added 60 times in 100 after no segment and 15 times
    // in 100 after some.
    const std::size_t segments = random_.below(7);
    for (std::size_t i = 0; i < segments; ++i) out += "/" + word();
    if (segments == 0 ? random_.percent(60) : random_.percent(15)) out += "/";
    return out;
  }
  std::string scheme() { return random_.percent(75) ? "https://" : "http://"; }
  std::string plain() { return scheme() + host() + path(); }
  std::string ipv4() {
    std::string out;
    for (int i = 0; i < 4; ++i) {
      if (i != 0) out += '.';
      out += std::to_string(i == 0 ? 1 + random_.below(223) : random_.below(256));
    }
    return out;
  }
  std::string ipv6() {
    std::string out = "[";
    // Four shapes with equal weight: "::1", "2001:db8::" plus one group, "fe80::" plus four
    // groups, or all eight groups written out.
    switch (random_.below(4)) {
      case 0:
        out += "::1";
        break;
      case 1:
        out += "2001:db8::" + hex(random_.below(0x10000));
        break;
      case 2:
        out += "fe80::" + hex(random_.below(0x10000)) + ":" + hex(random_.below(0x10000)) + ":" +
               hex(random_.below(0x10000)) + ":" + hex(random_.below(0x10000));
        break;
      default:
        for (int i = 0; i < 8; ++i) out += (i ? ":" : "") + hex(random_.below(0x10000));
    }
    return out + "]";
  }
  // Values below 0x10000 print as at most four hex digits, which with the NUL fit in text; one
  // draw per call chooses upper-case digits about 20 times in 100.
  std::string hex(std::size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, random_.percent(20) ? "%zX" : "%zx", value);
    return text;
  }
  std::string port() {
    static constexpr const char* COMMON[] = {"8080", "443", "80", "5173", "3000", "8443", "8000"};
    // Either a common port or any number from 1 to 65535.
    return ":" + (random_.percent(60) ? std::string(random_.pick(COMMON))
                                      : std::to_string(1 + random_.below(65535)));
  }
  std::string userinfo() {
    // A user name of 3 to 12 characters, with a password of 4 to 19 characters about 80 times in
    // 100.
    std::string out = token(3 + random_.below(10));
    if (random_.percent(80)) out += ":" + token(4 + random_.below(16));
    return out + "@";
  }
  std::string query() {
    std::string out = "?";
    // One to five key=value pairs joined by '&'; keys are 1 to 8 characters and a token value may
    // be empty, since token(0) returns "".
    const std::size_t pairs = 1 + random_.below(5);
    for (std::size_t i = 0; i < pairs; ++i) {
      if (i != 0) out += '&';
      out += token(1 + random_.below(8)) + "=" +
             (random_.percent(30) ? word() : token(random_.below(20)));
    }
    return out;
  }
  std::string fragment() {
    static constexpr const char* FRAGMENTS[] = {
        "top", "comments", "section-2", "", "photo-12", "!/home", "L120-L134", ":~:text=summer"};
    // Half from the list, which includes an empty fragment, half tokens of 1 to 20 characters.
    return "#" + (random_.percent(50) ? std::string(random_.pick(FRAGMENTS))
                                      : token(1 + random_.below(20)));
  }
  std::string encoded_path() {
    static constexpr const char* PIECES[] = {"%20", "%2F", "%C3%A9", "%E2%82%AC",
                                             "%25", "%3A", "%7E",    "%e6%97%a5"};
    std::string out;
    // One to five segments, each followed about 60 times in 100 by an escape and another word.
    const std::size_t segments = 1 + random_.below(5);
    for (std::size_t i = 0; i < segments; ++i) {
      out += "/" + word();
      if (random_.percent(60)) out += std::string(random_.pick(PIECES)) + word();
    }
    return out;
  }
  std::string non_ascii_path() {
    static constexpr const char* PIECES[] = {"caf\xC3\xA9",
                                             "\xE6\x97\xA5\xE6\x9C\xAC",
                                             "M\xC3\xBCnchen",
                                             "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                                             "\xE2\x82\xAC"
                                             "5",
                                             "na\xC3\xAFve",
                                             "\xF0\x9F\x93\xB7"};
    std::string out;
    const std::size_t segments = 1 + random_.below(5);
    for (std::size_t i = 0; i < segments; ++i) {
      out += "/" + (random_.percent(50) ? std::string(random_.pick(PIECES)) : word());
    }
    return out;
  }
  std::string upper_case_host() {
    std::string out = host();
    for (char& c : out) {
      // percent(30) is drawn only for lower-case letters; the first character is always
      // upper-cased when it is one, and c - 32 maps each ASCII lower-case letter to its capital.
      if (c >= 'a' && c <= 'z' && (random_.percent(30) || &c == &out[0]))
        c = static_cast<char>(c - 32);
    }
    return out;
  }
  std::string relative() {
    // Seven reference shapes with equal weight: paths, bare words, parent-relative, query-only,
    // fragment-only, scheme-relative and dot-relative.
    switch (random_.below(7)) {
      case 0:
        return path().empty() ? "/" : path();
      case 1:
        return word() + path();
      case 2:
        return "../" + word() + path();
      case 3:
        return query();
      case 4:
        return fragment();
      case 5:
        return "//" + host() + path();
      default:
        return "./" + word() + (random_.percent(40) ? query() : "");
    }
  }

  // Gives kind_sets draws from the same stream, so base indices stay in the one reproducible
  // sequence.
  std::size_t below(std::size_t n) { return random_.below(n); }

 private:
  // One stream shared by every method, so the order of calls alone fixes each generated text.
  Random random_;
};

// make returns one case and may add bases to the set it is building.
struct Kind {
  const char* name;
  std::function<Case(KindGenerator&, InputSet&)> make;
};

std::vector<InputSet> kind_sets(std::size_t count) {
  // Wraps a text function into a make that ignores the set and leaves the case's base at -1.
  const auto absolute = [](std::function<std::string(KindGenerator&)> text) {
    return [text](KindGenerator& g, InputSet&) { return Case{text(g)}; };
  };
  using G = KindGenerator;
  const Kind kinds[] = {
      {"plain", absolute([](G& g) { return g.plain(); })},
      {"IPv4 host", absolute([](G& g) { return g.scheme() + g.ipv4() + g.path(); })},
      {"IPv6 host", absolute([](G& g) { return g.scheme() + g.ipv6() + g.path(); })},
      {"port", absolute([](G& g) { return g.scheme() + g.host() + g.port() + g.path(); })},
      {"user and password",
       absolute([](G& g) { return g.scheme() + g.userinfo() + g.host() + g.path(); })},
      {"query", absolute([](G& g) { return g.plain() + g.query(); })},
      {"fragment", absolute([](G& g) { return g.plain() + g.fragment(); })},
      {"percent-encoded path",
       absolute([](G& g) { return g.scheme() + g.host() + g.encoded_path(); })},
      {"non-ASCII path", absolute([](G& g) { return g.scheme() + g.host() + g.non_ascii_path(); })},
      {"upper-case host",
       absolute([](G& g) { return g.scheme() + g.upper_case_host() + g.path(); })},
      {"relative to a base",
       [](G& g, InputSet& set) {
         // The first relative case fills eight bases, every second one with a query; every later
         // case picks an index below 8, which matches that count.
         if (set.bases.empty()) {
           for (int i = 0; i < 8; ++i) set.bases.push_back(g.plain() + (i % 2 ? g.query() : ""));
         }
         // Elements of a braced list are evaluated left to right, so relative() draws before
         // below(8) on every call.
         return Case{g.relative(), static_cast<int>(g.below(8))};
       }},
  };
  std::vector<InputSet> sets;
  InputSet mix{"the whole mix", {}, {}};
  // One generator serves every kind in order, so each kind's cases depend on those generated
  // before it, yet stay the same from run to run.
  KindGenerator generator;
  for (const auto& kind : kinds) {
    InputSet set{kind.name, {}, {}};
    while (set.cases.size() < count) set.cases.push_back(kind.make(generator, set));
    // offset shifts each kind's base indices into mix.bases; only the last kind has bases and none
    // come before it, so its index 5 stays 5 in the mix.
    const int offset = static_cast<int>(mix.bases.size());
    mix.bases.insert(mix.bases.end(), set.bases.begin(), set.bases.end());
    for (const auto& c : set.cases)
      mix.cases.push_back({c.input, c.base < 0 ? -1 : c.base + offset});
    sets.push_back(std::move(set));
  }
  // Interleaved, so that no kind runs in a block of its own.
  std::vector<Case> interleaved;
  for (std::size_t i = 0; i < count; ++i) {
    // mix.cases holds each kind's count cases as one block, so k * count + i is case i of kind k;
    // with count 1000 and 11 kinds the result runs kind 0 case 0, kind 1 case 0, and so on, 11000
    // cases in all.
    for (std::size_t k = 0; k < sets.size(); ++k) interleaved.push_back(mix.cases[k * count + i]);
  }
  mix.cases = std::move(interleaved);
  // The mix goes last, after the per-kind sets.
  sets.push_back(std::move(mix));
  return sets;
}

using Clock = std::chrono::steady_clock;

// Each parser's best time per case over `repeats` turns, the two taking turns so that both meet
// the same load on a shared machine; `checksum` keeps the work from being optimised away.
template <class Pass>
double best_of(Pass& pass, std::size_t cases, int rounds, double best, std::size_t& checksum) {
  // Times rounds passes together and divides by cases times rounds to get ns per case, then keeps
  // the smaller of that and best; with zero rounds the quotient is not finite and std::min returns
  // best.
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) checksum += pass();
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  return std::min(best, elapsed.count() / (static_cast<double>(cases) * rounds));
}

struct Timing {
  std::size_t parsed = 0;          // cases that parse
  double ours = 0, reference = 0;  // ns per case; 0 where the reference parser is not built
};

Timing compare(const InputSet& set, int rounds, bool quiet = false) {
  std::vector<ParsedUrl> bases;
  // Each base is parsed once before timing; the dereference assumes it parses.
  for (const auto& b : set.bases) bases.push_back(*ParsedUrl::parse(b));
  std::size_t parsed = 0, checksum = 0;
  // Sums href lengths, so each parse's result is used and feeds the checksum.
  const auto ours = [&] {
    std::size_t bytes = 0;
    for (const auto& c : set.cases) {
      const auto url =
          c.base < 0 ? ParsedUrl::parse(c.input) : ParsedUrl::parse(c.input, bases[c.base]);
      if (url) bytes += url->href().size();
    }
    return bytes;
  };
  // The parse count comes from an untimed pass of its own.
  for (const auto& c : set.cases) {
    parsed += (c.base < 0 ? ParsedUrl::parse(c.input) : ParsedUrl::parse(c.input, bases[c.base]))
                  .has_value();
  }
  if (!quiet) std::printf("%s: %zu cases, %zu parse\n", set.name, set.cases.size(), parsed);
  constexpr int REPEATS = 40;
  // 1e300 lets the first measured time replace the starting value; reference stays 0 unless the
  // reference parser is built.
  Timing timing{parsed, 1e300, 0};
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
  timing.reference = 1e300;
  // One untimed pass of each before timing starts.
  checksum += ours() + reference();  // warm-up
  // Forty alternations; each parser keeps its fastest result across all of them.
  for (int r = 0; r < REPEATS; ++r) {
    timing.ours = best_of(ours, set.cases.size(), rounds, timing.ours, checksum);
    timing.reference = best_of(reference, set.cases.size(), rounds, timing.reference, checksum);
  }
  if (!quiet) {
    std::printf("  this parser: %8.1f ns per case\n", timing.ours);
    std::printf("  ada %s:  %8.1f ns per case\n", ADA_VERSION, timing.reference);
    std::printf("  ratio (this parser / ada): %.2f\n", timing.ours / timing.reference);
  }
#else
  checksum += ours();  // warm-up
  for (int r = 0; r < REPEATS; ++r)
    timing.ours = best_of(ours, set.cases.size(), rounds, timing.ours, checksum);
  if (!quiet) {
    std::printf("  this parser: %8.1f ns per case\n", timing.ours);
    std::printf("  (reference parser not built: no ada.cpp in ALBUMEER_ADA_DIR)\n");
  }
#endif
  if (!quiet) std::printf("  (checksum %zu)\n", checksum);
  return timing;
}

// One row a kind of ordinary address, each generated on its own, and the mix of them all.
void compare_kinds(int rounds) {
  const auto sets = kind_sets(1000);
  // Every per-kind set has exactly 1000 cases, so the first set's size stands for all of them; the
  // mix holds all kinds together.
  std::printf("ordinary addresses by kind (%zu cases each):\n", sets.front().cases.size());
  std::printf("  %-22s %7s %12s %12s %7s\n", "kind", "parse", "this (ns)", "reference", "ratio");
  for (const auto& set : sets) {
    // Ten times the rounds, with compare's own printing turned off so only the table row appears.
    const Timing t = compare(set, rounds * 10, true);
    // A zero reference time means the reference parser is not built, so dashes replace its
    // columns.
    if (t.reference > 0) {
      std::printf("  %-22s %7zu %12.1f %12.1f %7.2f\n", set.name, t.parsed, t.ours, t.reference,
                  t.ours / t.reference);
    } else {
      std::printf("  %-22s %7zu %12.1f %12s %7s\n", set.name, t.parsed, t.ours, "-", "-");
    }
  }
}

// Domains of many non-ASCII labels: the time per label stays flat when the work is linear.
void many_labels() {
  std::printf("domains of many labels (\xC3\xA4.\xC3\xA4...):\n");
  for (const int labels : {1000, 10000, 100000}) {
    std::string input = "https://";
    // Labels joined by '.', with no leading or trailing dot.
    for (int i = 0; i < labels; ++i) input += i == 0 ? "\xC3\xA4" : ".\xC3\xA4";
    input += "/";
    // Rounds shrink as labels grow, so each size parses about a million labels: 10000 labels give
    // 100 rounds.
    const int rounds = 1000000 / labels;
    const auto start = Clock::now();
    std::size_t bytes = 0;
    // Dereferences each parse, so the input must parse; host sizes are summed as a checksum.
    for (int r = 0; r < rounds; ++r) bytes += ParsedUrl::parse(input)->host().size();
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    std::printf("  %6d labels: %6.1f ns per label (checksum %zu)\n", labels,
                elapsed.count() / (static_cast<double>(labels) * rounds), bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // atoi turns a missing number or non-numeric text into 0.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  std::printf("one thread; machine has %u cores\n", std::thread::hardware_concurrency());
  // An empty selection runs every section; an unknown name runs none.
  const std::string only = argc > 2 ? argv[2] : "";
  const char* env_path = std::getenv("URL_TESTDATA");
  if (only.empty() || only == "data") {
    // The test data set runs twenty times the given rounds, reading URL_TESTDATA when set and
    // URL_TESTDATA_DEFAULT otherwise.
    compare(conformance_set(env_path != nullptr ? env_path : URL_TESTDATA_DEFAULT), rounds * 20);
  }
  if (only.empty() || only == "ordinary") compare(ordinary_set(20000), rounds);
  if (only.empty() || only == "kinds") compare_kinds(rounds);
  if (only.empty() || only == "labels") many_labels();
  return 0;
}

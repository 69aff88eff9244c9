// Parses arbitrary bytes with and without a base. A parsed URL's serialization must parse again
// to the same serialization, and the URL rebuilt without credentials must parse to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/parsed_url.h"

namespace {

using albumeer::url::ParsedUrl;

// Prints the input and two serializations to compare, then aborts so the fuzzer keeps the input.
void fail(const char* what, std::string_view input, const std::string& first,
          const std::string& second) {
  std::fprintf(stderr, "%s\ninput: %.*s\nfirst: %s\nsecond: %s\n", what,
               static_cast<int>(input.size()), input.data(), first.c_str(), second.c_str());
  std::abort();
}

// On a failed reparse the second text printed is the parser's error message.
void check_round_trip(std::string_view input, const ParsedUrl& url) {
  const auto again = ParsedUrl::parse(url.href());
  if (!again) fail("serialization does not parse", input, url.href(), again.error());
  if (again->href() != url.href()) fail("serialization changes", input, url.href(), again->href());

  const std::string without_fragment = url.serialize_without_fragment();
  // compare(0, n, s) matches only the first n characters of href, so the text without the fragment
  // must be its exact prefix.
  if (url.href().compare(0, without_fragment.size(), without_fragment) != 0) {
    fail("serialization without fragment is no prefix", input, url.href(), without_fragment);
  }
  // Removing credentials and the fragment must still give a URL whose serialization reparses to
  // itself, with no username, password or fragment left.
  const auto stripped = url.without_credentials_and_fragment();
  const auto stripped_again = ParsedUrl::parse(stripped.href());
  if (!stripped_again || stripped_again->href() != stripped.href()) {
    fail("URL without credentials changes", input, url.href(), stripped.href());
  }
  if (!stripped.username().empty() || !stripped.password().empty() || stripped.fragment()) {
    fail("credentials or fragment left", input, url.href(), stripped.href());
  }
  (void)url.origin();
}

const ParsedUrl& base_at(std::size_t index) {
  static const ParsedUrl bases[] = {
      *ParsedUrl::parse("https://user:pw@g.example:8443/photos/album?x#f"),
      *ParsedUrl::parse("file:///C:/dir/file"),
      *ParsedUrl::parse("sc://h/a/b"),
      *ParsedUrl::parse("sc:opaque?q#f"),
  };
  return bases[index % (sizeof bases / sizeof bases[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // With no bytes there is no first byte to pick a base from.
  if (size == 0) return 0;
  // The first byte picks the base; the rest is the input.
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A URL parsed on its own also serves as a base for a fixed relative reference, which resolves
  // dot segments, query and fragment against whatever the input produced.
  if (const auto url = ParsedUrl::parse(input)) {
    check_round_trip(input, *url);
    if (const auto relative = ParsedUrl::parse("../x?y#z", *url))
      check_round_trip(input, *relative);
  }
  // The same input, now resolved against the base chosen by the first byte.
  if (const auto url = ParsedUrl::parse(input, base_at(data[0]))) check_round_trip(input, *url);
  return 0;
}

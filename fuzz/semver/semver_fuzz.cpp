// Parses arbitrary bytes as a version. An accepted text prints back to itself and parses again to
// an equal version; splitting the input in two checks that the order is a total order.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "semver/semantic_version.h"

namespace {

using albumeer::semver::SemanticVersion;

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void check_accepted(std::string_view input, const SemanticVersion& version) {
  if (version.to_string() != input) fail("printed text differs from the input", input);
  const auto again = SemanticVersion::parse(version.to_string());
  if (!again || !(*again == version))
    fail("printed text does not parse to the same version", input);
  if ((version <=> version) != std::strong_ordering::equal)
    fail("version unequal to itself", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto version = SemanticVersion::parse(input)) check_accepted(input, *version);

  // "A\nB": both halves, and their order both ways round.
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto a = SemanticVersion::parse(input.substr(0, newline));
  const auto b = SemanticVersion::parse(input.substr(newline + 1));
  if (!a || !b) return 0;
  const auto ab = *a <=> *b;
  const auto ba = *b <=> *a;
  if ((ab == std::strong_ordering::less) != (ba == std::strong_ordering::greater) ||
      (ab == std::strong_ordering::equal) != (ba == std::strong_ordering::equal)) {
    fail("order is not antisymmetric", input);
  }
  if ((ab == std::strong_ordering::equal) != (a->to_string() == b->to_string())) {
    fail("equal versions print differently", input);
  }
  return 0;
}

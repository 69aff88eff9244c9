#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace albumeer::semver {

// A Semantic Versioning 2.0.0 version. The pre-release and build metadata are kept as
// written, without their leading '-' and '+'; empty when absent.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  // Strict grammar: the whole text must match, nothing is trimmed.
  static std::expected<SemanticVersion, std::string> parse(std::string_view text);

  // Prints back exactly the text that parse accepted.
  std::string to_string() const;

  // Total order: core numbers, then pre-release by SemVer precedence, then build metadata
  // (which plain SemVer precedence ignores).
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }
};

}  // namespace albumeer::semver

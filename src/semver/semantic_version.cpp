/*
 * Parses, prints and orders Semantic Versioning 2.0.0 versions. parse walks the text with one
 * position, reading three core numbers with read_number, then an optional "-pre-release" and
 * "+build", each checked by valid_identifiers and kept as written, so to_string gives back the
 * parsed text. operator<=> compares the core numbers, then the pre-release lists, then the build
 * lists, each list compared identifier by identifier through compare_identifier_lists with its own
 * rule for one identifier. As a result, two parsed versions compare equal only when their texts
 * are identical.
 */
#include "semver/semantic_version.h"

#include <algorithm>

namespace albumeer::semver {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Reads one core number at `pos`: digits only, no leading zero, at most 2^64 - 1.
bool read_number(std::string_view text, std::size_t& pos, std::uint64_t& out) {
  const std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
    // Checks for overflow before multiplying: with value 1844674407370955161, digit 5 passes
    // (limit 1844674407370955161) and gives 2^64 - 1, while digit 6 fails (limit
    // 1844674407370955160).
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++pos;
  }
  // No digits at all, as in "a.1.2" or ".1.2", fails.
  if (pos == start) return false;
  // "0" is accepted, while "01" and "00" are refused.
  if (pos - start > 1 && text[start] == '0') return false;
  out = value;
  return true;
}

// A dot-separated list of non-empty identifiers; numeric pre-release identifiers may not
// have leading zeros.
bool valid_identifiers(std::string_view list, bool reject_leading_zeros) {
  if (list.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = list.find('.', start);
    const std::string_view id =
        list.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
    // Only pre-release lists refuse "01"; build identifiers such as "007" pass.
    if (reject_leading_zeros && id.size() > 1 && id[0] == '0' && all_digits(id)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

template <typename Compare>
std::strong_ordering compare_identifier_lists(std::string_view a, std::string_view b,
                                              Compare compare_one) {
  std::size_t ia = 0, ib = 0;
  while (true) {
    const std::size_t da = a.find('.', ia);
    const std::size_t db = b.find('.', ib);
    const std::string_view xa = a.substr(ia, da == std::string_view::npos ? da : da - ia);
    const std::string_view xb = b.substr(ib, db == std::string_view::npos ? db : db - ib);
    if (auto c = compare_one(xa, xb); c != 0) return c;
    const bool more_a = da != std::string_view::npos;
    const bool more_b = db != std::string_view::npos;
    // When every shared identifier is equal, the longer list is greater: "a.b" > "a", because
    // more_a is true and more_b is false.
    if (!more_a || !more_b) return more_a <=> more_b;
    ia = da + 1;
    ib = db + 1;
  }
}

std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

// Numeric identifiers of any length: shorter (after no leading zeros) is smaller.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // Comparing by length first is valid only because leading zeros are absent; "10" > "9" by size
  // alone, and no identifier is converted, so no length can overflow.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return compare_text(a, b);
}

std::strong_ordering compare_pre_release_id(std::string_view a, std::string_view b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) return compare_numeric(a, b);
  // A numeric identifier sorts before an alphanumeric one: "1" < "alpha".
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_text(a, b);
}

// Build identifiers: the empty one counts as numeric; numeric ones compare by value, then
// by written length, so "" < 0 < 00 < 1 < 01 < 001 < 2.
std::strong_ordering compare_build_id(std::string_view a, std::string_view b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Strips leading zeros; an all-zero or empty identifier becomes "", because find_first_not_of
    // returns npos and min clamps it to the size.
    const auto sa = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    const auto sb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (auto c = compare_numeric(sa, sb); c != 0) return c;
    // Equal values fall back to written length: "0" and "00" both strip to "", and 1 < 2 makes "0"
    // smaller.
    return a.size() <=> b.size();
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_text(a, b);
}

}  // namespace

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  const auto fail = [&] { return std::unexpected("invalid semantic version: " + std::string(text)); };
  SemanticVersion v;
  std::size_t pos = 0;
  // The pos check stops "1.2" from reading past its end before the '.' test.
  if (!read_number(text, pos, v.major) || pos >= text.size() || text[pos++] != '.') return fail();
  if (!read_number(text, pos, v.minor) || pos >= text.size() || text[pos++] != '.') return fail();
  if (!read_number(text, pos, v.patch)) return fail();

  std::string_view rest = text.substr(pos);
  if (!rest.empty() && rest[0] == '-') {
    const std::size_t plus = rest.find('+');
    // rest starts with '-', so the length is plus - 1: for "-rc.1+b", plus is 5 and pre is "rc.1".
    const std::string_view pre = rest.substr(1, plus == std::string_view::npos ? plus : plus - 1);
    if (!valid_identifiers(pre, true)) return fail();
    v.pre_release = pre;
    // rest keeps its '+', which the build block below checks.
    rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus);
  }
  if (!rest.empty()) {
    // Anything else after the patch number, such as "1.2.3x" or a trailing blank, fails.
    if (rest[0] != '+') return fail();
    const std::string_view build = rest.substr(1);
    if (!valid_identifiers(build, false)) return fail();
    v.build = build;
  }
  return v;
}

std::string SemanticVersion::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' +
                    std::to_string(patch);
  if (!pre_release.empty()) out += '-' + pre_release;
  if (!build.empty()) out += '+' + build;
  return out;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release != b.pre_release) {
    // A release is greater than its pre-releases: 1.0.0 > 1.0.0-rc.1.
    if (a.pre_release.empty()) return std::strong_ordering::greater;
    if (b.pre_release.empty()) return std::strong_ordering::less;
    return compare_identifier_lists(a.pre_release, b.pre_release, compare_pre_release_id);
  }
  // Build metadata decides only when everything else is equal: "1.0.0" < "1.0.0+0", since "" and
  // "0" have the same value and the empty one is shorter.
  if (a.build == b.build) return std::strong_ordering::equal;
  return compare_identifier_lists(a.build, b.build, compare_build_id);
}

}  // namespace albumeer::semver

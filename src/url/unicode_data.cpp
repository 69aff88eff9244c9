/*
 * Looks up the generated Unicode tables. Mapping and decomposition find a code point's range by
 * binary search over sorted first-code-point arrays, while Hangul syllables are decomposed and
 * composed by arithmetic rather than by table.
 */
#include "url/unicode_data.h"

#include <algorithm>
#include <iterator>

namespace albumeer::url::unicode {
namespace {

std::span<const char32_t> from_pool(std::uint32_t data) {
  // The data word holds a POOL offset in its upper 24 bits and a length in its low 8.
  return {POOL + (data >> 8), data & 0xFF};
}

// Index of the last entry of `firsts` not above `cp`; the caller knows there is one.
template <std::size_t N>
std::size_t entry_for(const char32_t (&firsts)[N], char32_t cp) {
  return static_cast<std::size_t>(std::upper_bound(std::begin(firsts), std::end(firsts), cp) -
                                  std::begin(firsts)) -
         1;
}

constexpr char32_t S_BASE = 0xAC00, L_BASE = 0x1100, V_BASE = 0x1161, T_BASE = 0x11A7;
constexpr char32_t L_COUNT = 19, V_COUNT = 21, T_COUNT = 28, S_COUNT = L_COUNT * V_COUNT * T_COUNT;

}  // namespace

std::span<const char32_t> mapping(char32_t cp, char32_t& one) {
  const std::uint32_t data = MAPPING_DATA[entry_for(MAPPING_FIRST, cp)];
  // With the top bit set, the low 31 bits hold a delta biased by DELTA_BIAS, added to cp.
  if ((data & 0x80000000U) == 0) return from_pool(data);
  one = static_cast<char32_t>(cp + (data & 0x7FFFFFFFU) - DELTA_BIAS);
  return {&one, 1};
}

std::span<const char32_t> decomposition(char32_t cp) {
  return from_pool(DECOMPOSITION_DATA[entry_for(DECOMPOSITION_FIRST, cp)]);
}

std::size_t decompose_hangul(char32_t cp, char32_t (&jamo)[3]) {
  // Unsigned wraparound sends cp below S_BASE past S_COUNT, so it returns 0 too. U+AC00 gives
  // 0x1100 and 0x1161 with T equal to T_BASE, hence 2 jamo.
  const char32_t index = cp - S_BASE;
  if (index >= S_COUNT) return 0;
  jamo[0] = L_BASE + index / (V_COUNT * T_COUNT);
  jamo[1] = V_BASE + index % (V_COUNT * T_COUNT) / T_COUNT;
  jamo[2] = T_BASE + index % T_COUNT;
  return jamo[2] == T_BASE ? 2 : 3;
}

char32_t compose(char32_t first, char32_t second) {
  if (first - L_BASE < L_COUNT && second - V_BASE < V_COUNT) {
    return S_BASE + ((first - L_BASE) * V_COUNT + (second - V_BASE)) * T_COUNT;
  }
  if (first - S_BASE < S_COUNT && (first - S_BASE) % T_COUNT == 0 &&
      second - T_BASE - 1 < T_COUNT - 1) {
    return first + (second - T_BASE);
  }
  // Code points fit in 21 bits, so each pair has its own key; lower_bound needs COMPOSITION_PAIRS
  // in ascending order.
  const std::uint64_t key = (std::uint64_t{first} << 21) | second;
  const auto* found =
      std::lower_bound(std::begin(COMPOSITION_PAIRS), std::end(COMPOSITION_PAIRS), key);
  if (found == std::end(COMPOSITION_PAIRS) || *found != key) return 0;
  return COMPOSITION_RESULTS[found - std::begin(COMPOSITION_PAIRS)];
}

}  // namespace albumeer::url::unicode

/*
 * Decodes and encodes one Punycode label between ASCII digits and code points. Both walk
 * variable-length integers, with threshold setting each digit's cut-off and adapt retuning bias
 * after every code point. Each step is checked against 32-bit overflow and returns false instead
 * of wrapping.
 */
#include "url/punycode.h"

#include <cstdint>
#include <limits>

namespace albumeer::url {
namespace {

constexpr std::uint32_t BASE = 36, T_MIN = 1, T_MAX = 26, SKEW = 38, DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72, INITIAL_N = 0x80;
constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  // The first delta is damped by 700 and later ones are halved, then it grows by delta / points.
  delta = first ? delta / DAMP : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((BASE - T_MIN) * T_MAX) / 2) {
    delta /= BASE - T_MIN;
    k += BASE;
  }
  return k + (BASE - T_MIN + 1) * delta / (delta + SKEW);
}

// Clamps k - bias to 1..26: with bias 72, k = 36 and 72 give 1, and k = 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return T_MIN;
  if (k >= bias + T_MAX) return T_MAX;
  return k - bias;
}

int digit_value(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return c - '0' + 26;
  return -1;
}

char digit_char(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); }

}  // namespace

bool punycode_decode(std::string_view in, std::u32string& out) {
  out.clear();
  const auto delimiter = in.rfind('-');
  std::size_t pos = 0;
  // Only a '-' after position 0 splits off the basic code points; with none, or one only at the
  // start, decoding reads digits from byte 0.
  if (delimiter != std::string_view::npos && delimiter > 0) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      const auto c = static_cast<unsigned char>(in[i]);
      if (c >= 0x80) return false;
      out.push_back(c);
    }
    pos = delimiter + 1;
  }
  std::uint32_t n = INITIAL_N, i = 0, bias = INITIAL_BIAS;
  while (pos < in.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = BASE;; k += BASE) {
      if (pos >= in.size()) return false;
      const int value = digit_value(in[pos++]);
      if (value < 0) return false;
      const auto digit = static_cast<std::uint32_t>(value);
      if (digit > (MAX - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t) break;
      if (w > MAX / (BASE - t)) return false;
      w *= BASE - t;
    }
    // Worked example: "mnchen-3ya" leaves i = 869 after "3ya". Seven points make n = 0x80 + 124 =
    // 0xFC and i = 1, so U+00FC goes in at index 1, giving "münchen".
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > MAX - n) return false;
    n += i / points;
    i %= points;
    if (n > 0x10FFFF) return false;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return true;
}

bool punycode_encode(std::u32string_view in, std::string& out) {
  std::uint32_t basic = 0;
  for (const char32_t cp : in) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      ++basic;
    }
  }
  std::uint32_t handled = basic;
  // The '-' is written only when basic code points exist; out is appended to, never cleared.
  if (basic > 0) out.push_back('-');
  std::uint32_t n = INITIAL_N, delta = 0, bias = INITIAL_BIAS;
  const auto length = static_cast<std::uint32_t>(in.size());
  while (handled < length) {
    std::uint32_t m = MAX;
    for (const char32_t cp : in) {
      if (cp >= n && cp < m) m = cp;
    }
    // Moving n up to the next smallest code point m costs (m - n) * (handled + 1), checked before
    // it can wrap.
    if (m - n > (MAX - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (const char32_t cp : in) {
      // Each smaller code point adds one step; delta wrapping to 0 means overflow.
      if (cp < n && ++delta == 0) return false;
      if (cp != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = BASE;; k += BASE) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(digit_char(t + (q - t) % (BASE - t)));
        q = (q - t) / (BASE - t);
      }
      out.push_back(digit_char(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return true;
}

}  // namespace albumeer::url

#include "url/nfc.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "url/unicode_data.h"

namespace albumeer::url {
namespace {

// Below U+0300 every string is already in NFC: nothing there combines or decomposes to
// anything but itself under composition.
bool trivially_nfc(const std::u32string& text) {
  return std::all_of(text.begin(), text.end(), [](char32_t cp) { return cp < 0x300; });
}

void decompose(const std::u32string& text, std::u32string& out) {
  out.clear();
  for (const char32_t cp : text) {
    char32_t jamo[3];
    if (const std::size_t count = unicode::decompose_hangul(cp, jamo); count != 0) {
      out.append(jamo, count);
    } else if (unicode::decomposes(unicode::properties(cp))) {
      const auto parts = unicode::decomposition(cp);
      out.append(parts.data(), parts.size());
    } else {
      out.push_back(cp);
    }
  }
}

// Sorts a run of non-starters by combining class, keeping the order of equal classes: insertion
// for the usual short runs, a sort on (class, position) for long ones.
void sort_run(char32_t* run, std::size_t length) {
  if (length <= 16) {
    for (std::size_t i = 1; i < length; ++i) {
      const char32_t cp = run[i];
      const unsigned cc = unicode::combining_class(cp);
      std::size_t j = i;
      for (; j > 0 && unicode::combining_class(run[j - 1]) > cc; --j) run[j] = run[j - 1];
      run[j] = cp;
    }
    return;
  }
  thread_local std::vector<std::uint64_t> keys;
  keys.clear();
  for (std::size_t i = 0; i < length; ++i) {
    keys.push_back((std::uint64_t{unicode::combining_class(run[i])} << 56) |
                   (std::uint64_t{i} << 21) | run[i]);
  }
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < length; ++i) run[i] = static_cast<char32_t>(keys[i] & 0x1FFFFF);
}

void order_canonically(std::u32string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (unicode::combining_class(text[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && unicode::combining_class(text[end]) != 0) ++end;
    sort_run(text.data() + i, end - i);
    i = end;
  }
}

void compose(std::u32string& text) {
  if (text.empty()) return;
  std::size_t starter = 0;
  // 256: no starter yet, so nothing can combine.
  unsigned last_class = unicode::combining_class(text[0]) == 0 ? 0 : 256;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char32_t cp = text[i];
    const unsigned cc = unicode::combining_class(cp);
    // Anything kept since the starter is a non-starter, in canonical order: the last one has
    // the highest class among them.
    const bool blocked = last_class == 256 || (kept != starter + 1 && last_class >= cc);
    if (!blocked) {
      if (const char32_t composite = unicode::compose(text[starter], cp); composite != 0) {
        text[starter] = composite;
        continue;
      }
    }
    if (cc == 0) {
      starter = kept;
      last_class = 0;
    } else {
      last_class = cc;
    }
    text[kept++] = cp;
  }
  text.resize(kept);
}

}  // namespace

void to_nfc(std::u32string& text) {
  if (trivially_nfc(text)) return;
  thread_local std::u32string decomposed;
  decompose(text, decomposed);
  order_canonically(decomposed);
  compose(decomposed);
  text.swap(decomposed);
}

}  // namespace albumeer::url

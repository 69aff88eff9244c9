#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "url/unicode_tables.h"

namespace albumeer::url::unicode {

enum class Status : std::uint8_t { VALID, MAPPED, IGNORED, DISALLOWED };
enum class Bidi : std::uint8_t { OTHER, L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM };
enum class Joining : std::uint8_t { U, L, R, D, T, C };

// The packed property word of a code point (layout in tools/unicode/generate.mjs).
inline std::uint32_t properties(char32_t cp) {
  if (cp > 0x10FFFF) return static_cast<std::uint32_t>(Status::DISALLOWED);
  constexpr char32_t MASK = (char32_t{1} << BLOCK_SHIFT) - 1;
  const std::uint32_t block = BLOCK_INDEX[cp >> BLOCK_SHIFT];
  return PROPERTY_WORDS[BLOCKS[(block << BLOCK_SHIFT) | (cp & MASK)]];
}

inline Status status_of(std::uint32_t word) { return static_cast<Status>(word & 3); }
inline Bidi bidi_of(std::uint32_t word) { return static_cast<Bidi>((word >> 2) & 15); }
inline Joining joining_of(std::uint32_t word) { return static_cast<Joining>((word >> 6) & 7); }
inline unsigned combining_class_of(std::uint32_t word) { return (word >> 9) & 0xFF; }
inline bool is_mark(std::uint32_t word) { return ((word >> 17) & 1) != 0; }
inline bool decomposes(std::uint32_t word) { return ((word >> 18) & 1) != 0; }

inline unsigned combining_class(char32_t cp) { return combining_class_of(properties(cp)); }

// The mapping of a code point whose status is MAPPED. Single code points come back in `one`.
std::span<const char32_t> mapping(char32_t cp, char32_t& one);

// The full canonical decomposition of a code point whose word says it decomposes.
std::span<const char32_t> decomposition(char32_t cp);

// A Hangul syllable's decomposition into two or three jamo; 0 for any other code point.
std::size_t decompose_hangul(char32_t cp, char32_t (&jamo)[3]);

// The primary composite of a pair, or 0. Hangul syllables are composed too.
char32_t compose(char32_t first, char32_t second);

}  // namespace albumeer::url::unicode

/*
 * Declares the generated Unicode tables defined in unicode_tables.cpp; the sizes given here must
 * match those definitions.
 */
#pragma once
// Sizes and layout of the generated tables in unicode_tables.cpp (tools/unicode/generate.mjs).
#include <cstddef>
#include <cstdint>

namespace albumeer::url::unicode {

inline constexpr unsigned BLOCK_SHIFT = 8;
inline constexpr std::uint32_t DELTA_BIAS = 0x40000000;
using BlockEntry = std::uint8_t;

extern const char VERSION[];
// 4352 blocks of 256 cover every code point up to U+10FFFF (4352 × 256 = 0x110000).
extern const std::uint16_t BLOCK_INDEX[4352];
extern const BlockEntry BLOCKS[41472];
extern const std::uint32_t PROPERTY_WORDS[131];
// Each FIRST array runs parallel to its DATA array, and PAIRS to RESULTS.
extern const char32_t MAPPING_FIRST[4193];
extern const std::uint32_t MAPPING_DATA[4193];
extern const char32_t DECOMPOSITION_FIRST[2081];
extern const std::uint32_t DECOMPOSITION_DATA[2081];
extern const std::uint64_t COMPOSITION_PAIRS[961];
extern const char32_t COMPOSITION_RESULTS[961];
extern const char32_t POOL[5666];

}  // namespace albumeer::url::unicode

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace albumeer::context {

// Decodes one complete Brotli stream; none on a decoder error or a stream that ends early.
// `expected_size` is the decoded size looked for; the result grows past it when needed.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stored,
                                                           std::size_t expected_size);

}  // namespace albumeer::context

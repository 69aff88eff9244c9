#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace albumeer::context {

// The content type of an answer: a recognised signature of the bytes, else the extension of
// `requested_name`; names ending in ".svg" go by extension alone.
std::string choose_content_type(std::span<const std::uint8_t> bytes,
                                std::string_view requested_name);

// The type that the bytes' signature gives, or "" when none is recognised.
std::string_view sniff_content_type(std::span<const std::uint8_t> bytes);

// The type of the text after the last "." of `name` (the whole name without a ".").
std::string_view content_type_for_extension(std::string_view name);

}  // namespace albumeer::context

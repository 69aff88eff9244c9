#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace albumeer::updater {

inline constexpr char ERR_INSTALLER_CHECKSUM_MISMATCH[] = "installer checksum mismatch";

// Two lower-case hexadecimal digits per byte, high half first.
void append_hex_digest(std::span<const std::uint8_t> bytes, std::string& out);

// The expected digest text: Unicode White_Space trimmed from both ends, then A-Z lower-cased.
std::string normalize_expected_digest(std::string_view sha256);

// Success when the SHA-256 of `bytes` in lower-case hexadecimal equals the normalised
// `sha256`, else ERR_INSTALLER_CHECKSUM_MISMATCH.
std::expected<void, std::string> verify_installer_digest(std::span<const std::uint8_t> bytes,
                                                         std::string_view sha256);

}  // namespace albumeer::updater

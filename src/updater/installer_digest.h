#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace albumeer::updater {

inline constexpr char ERR_INSTALLER_CHECKSUM_MISMATCH[] = "installer checksum mismatch";

// Two lower-case hexadecimal digits per byte, high half first.
void append_hex_digest(std::span<const std::uint8_t> bytes, std::string& out);

// The expected digest text: Unicode White_Space trimmed from both ends, then A-Z lower-cased.
std::string normalize_expected_digest(std::string_view sha256);

// SHA-256 over bytes given piece by piece.
class Sha256Digest {
 public:
  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // Lower-case hexadecimal; empty when the digest could not be computed. Ends the digest.
  std::string finish();

 private:
  evp_md_ctx_st* context_;
  bool ok_;
};

// Success when `actual`, a digest in lower-case hexadecimal, equals the normalised `sha256`,
// else ERR_INSTALLER_CHECKSUM_MISMATCH.
std::expected<void, std::string> check_installer_digest(std::string_view actual,
                                                        std::string_view sha256);

}  // namespace albumeer::updater

#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "sys/follower.h"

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

// SHA-256 on a thread of its own, a little behind the thread that stores the bytes: the
// digest of a download then costs no time beyond the download itself. The pieces must lie
// one after the other in memory and stay in place until finish().
class TrailingSha256Digest {
 public:
  TrailingSha256Digest();
  TrailingSha256Digest(const TrailingSha256Digest&) = delete;
  TrailingSha256Digest& operator=(const TrailingSha256Digest&) = delete;

  void update(std::span<const std::uint8_t> piece);
  // Waits for the digest of every piece; empty when it could not be computed, or when a piece
  // did not follow the one before it.
  std::string finish();

 private:
  std::uint64_t hash_up_to(std::uint64_t count);

  Sha256Digest digest_;
  // The storing thread's side.
  const std::uint8_t* begin_ = nullptr;
  std::uint64_t stored_ = 0;
  bool in_order_ = true;
  // The hashing thread's side.
  std::uint64_t hashed_ = 0;
  sys::Follower follower_;
};

// Success when `actual`, a digest in lower-case hexadecimal, equals the normalised `sha256`,
// else ERR_INSTALLER_CHECKSUM_MISMATCH.
std::expected<void, std::string> check_installer_digest(std::string_view actual,
                                                        std::string_view sha256);

}  // namespace albumeer::updater

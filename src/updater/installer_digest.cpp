/*
 * Computes and checks the SHA-256 of a downloaded installer. Sha256Digest wraps an OpenSSL EVP
 * context and carries any failure forward in ok_, so finish yields an empty string instead of a
 * wrong digest. TrailingSha256Digest hashes contiguous pieces on a follower thread. Its update
 * records how far the storing side has got, the follower calls hash_up_to, and finish waits for
 * the follower to catch up. check_installer_digest compares the result with the expected text
 * after trimming Unicode white space and lower-casing it.
 */
#include "updater/installer_digest.h"

#include <openssl/evp.h>

#include <array>
#include <utility>

namespace albumeer::updater {
namespace {

// The hashing thread wakes for this much at a time, not for every piece that arrives.
constexpr std::size_t HASH_BATCH_BYTES = 256 * 1024;

// UTF-8 forms of the characters with the Unicode White_Space property.
constexpr std::array<std::string_view, 25> WHITE_SPACE = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

bool strip_one_prefix(std::string_view& text) {
  for (const auto space : WHITE_SPACE) {
    if (text.starts_with(space)) {
      text.remove_prefix(space.size());
      return true;
    }
  }
  return false;
}

bool strip_one_suffix(std::string_view& text) {
  for (const auto space : WHITE_SPACE) {
    if (text.ends_with(space)) {
      text.remove_suffix(space.size());
      return true;
    }
  }
  return false;
}

}  // namespace

void append_hex_digest(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr char HEX[] = "0123456789abcdef";
  for (const std::uint8_t b : bytes) {
    out += HEX[b >> 4];
    out += HEX[b & 0xF];
  }
}

std::string normalize_expected_digest(std::string_view sha256) {
  // Each call removes one white-space character, so a run such as "\t \r\n" takes four passes.
  while (strip_one_prefix(sha256)) {
  }
  while (strip_one_suffix(sha256)) {
  }
  std::string out(sha256);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Sha256Digest::Sha256Digest() : context_(EVP_MD_CTX_new()) {
  ok_ = context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) == 1;
}

Sha256Digest::~Sha256Digest() { EVP_MD_CTX_free(context_); }

void Sha256Digest::update(std::span<const std::uint8_t> bytes) {
  ok_ = ok_ && EVP_DigestUpdate(context_, bytes.data(), bytes.size()) == 1;
}

std::string Sha256Digest::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok_ = ok_ && EVP_DigestFinal_ex(context_, digest, &length) == 1;
  std::string out;
  // Exchanging ok_ for false makes a second finish return an empty string.
  if (std::exchange(ok_, false)) append_hex_digest(std::span(digest, length), out);
  return out;
}

TrailingSha256Digest::TrailingSha256Digest()
    : follower_([this](std::uint64_t count, bool) { return hash_up_to(count); }) {}

void TrailingSha256Digest::update(std::span<const std::uint8_t> piece) {
  if (piece.empty() || !in_order_) return;
  if (begin_ == nullptr) {
    begin_ = piece.data();
  } else if (piece.data() != begin_ + stored_) {
    in_order_ = false;
    return;
  }
  stored_ += piece.size();
  // The follower is told the total byte count that is now stored and may be hashed.
  follower_.advance(stored_);
}

std::string TrailingSha256Digest::finish() {
  follower_.close();
  if (!in_order_) return {};
  return digest_.finish();
}

std::uint64_t TrailingSha256Digest::hash_up_to(std::uint64_t count) {
  if (count > hashed_) {
    digest_.update(std::span(begin_ + hashed_, count - hashed_));
    hashed_ = count;
  }
  // The result is the count handed back to the follower, HASH_BATCH_BYTES past what is hashed. For
  // example, after hashing 300000 bytes it returns 562144.
  return hashed_ + HASH_BATCH_BYTES;
}

std::expected<void, std::string> check_installer_digest(std::string_view actual,
                                                        std::string_view sha256) {
  // An empty actual digest fails even against an empty expected text. This covers a failed
  // computation and out-of-order pieces.
  if (actual.empty() || normalize_expected_digest(sha256) != actual) {
    return std::unexpected(ERR_INSTALLER_CHECKSUM_MISMATCH);
  }
  return {};
}

}  // namespace albumeer::updater

/*
 * Serves embedded page files through a perfect-hash index: find hashes the key with the seed to a
 * slot, the slot gives an index into the files, and get Brotli-decodes that file. policy_hashes
 * builds a page's list by appending its own hashes to a copy of the shared script hashes.
 */
#include "context/assets/asset_table.h"

#include <utility>

#include "context/assets/decompress_brotli.h"
#include "context/assets/perfect_hash.h"

namespace albumeer::context {

AssetTable::AssetTable(std::span<const EmbeddedAsset> files, std::uint32_t seed,
                       std::span<const std::uint16_t> slots,
                       std::vector<CspHashSource> script_hashes,
                       std::map<std::string, std::vector<CspHashSource>, std::less<>> page_hashes)
    : files_(files),
      seed_(seed),
      slots_(slots),
      script_hashes_(std::move(script_hashes)),
      page_hashes_(std::move(page_hashes)) {}

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  // A default-made table has no slots, so every look-up gives none.
  if (slots_.empty()) return nullptr;
  const std::uint16_t index = slots_[perfect_hash_slot(seed_, key, slots_.size())];
  // Any key lands in some slot, so the stored key is compared to turn away names not in the table.
  if (index >= files_.size() || files_[index].key != key) return nullptr;
  return &files_[index];
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const EmbeddedAsset* asset = find(key);
  if (asset == nullptr) return std::nullopt;
  return decompress_brotli(asset->stored, asset->plain_size);
}

std::vector<CspHashSource> AssetTable::policy_hashes(std::string_view page_path) const {
  std::vector<CspHashSource> hashes = script_hashes_;
  if (auto it = page_hashes_.find(page_path); it != page_hashes_.end()) {
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  }
  return hashes;
}

}  // namespace albumeer::context

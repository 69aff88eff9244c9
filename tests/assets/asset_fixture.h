/*
 * Helpers for asset tests: byte vectors from text, files from the page build's output directory,
 * and Brotli compression. FixtureTable collects keys, stored streams and plain sizes. table() then
 * lays them out as EmbeddedAsset records, finds a perfect hash over the keys and returns an
 * AssetTable that points into the fixture. The fixture must outlive each table it returns, and
 * calling table() again rebuilds files_ beneath any earlier table.
 */
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "context/assets/asset_table.h"
#include "context/assets/perfect_hash.h"

namespace albumeer::context::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// A missing file yields an empty vector, which callers check before comparing.
inline std::vector<std::uint8_t> read_dist_file(const std::string& relative) {
  std::ifstream in(std::string(ALBUMEER_PAGE_DIST_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& plain) {
  // size goes in as the buffer capacity and comes back as the compressed length, which the resize
  // applies.
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(5, 22, BROTLI_DEFAULT_MODE, plain.size(), plain.data(), &size, out.data());
  out.resize(size);
  return out;
}

// A small table built the way the generator builds the real one; owns every byte it points to.
class FixtureTable {
 public:
  // Stores `stored` as is: lets a test put a broken stream under a key.
  void add_stored(std::string key, std::vector<std::uint8_t> stored, std::size_t plain_size) {
    keys_.push_back(std::move(key));
    stored_.push_back(std::move(stored));
    plain_sizes_.push_back(plain_size);
  }
  void add(std::string key, std::string_view plain) {
    add_stored(std::move(key), brotli(bytes_of(plain)), plain.size());
  }

  AssetTable table() {
    files_.clear();
    std::vector<std::string_view> keys;
    auto key = keys_.begin();
    auto stored = stored_.begin();
    for (std::size_t i = 0; i < plain_sizes_.size(); ++i, ++key, ++stored) {
      files_.push_back({*key, *stored, plain_sizes_[i]});
      keys.push_back(*key);
    }
    // Keys must be distinct, since find_perfect_hash finds no seed for a repeated key.
    hash_ = *find_perfect_hash(keys);
    return AssetTable(files_, hash_.seed, hash_.slots, {}, {});
  }

 private:
  // std::list keeps each string and vector at a fixed address as more are added, so the views
  // table() takes stay valid.
  std::list<std::string> keys_;
  std::list<std::vector<std::uint8_t>> stored_;
  std::vector<std::size_t> plain_sizes_;
  std::vector<EmbeddedAsset> files_;
  PerfectHash hash_;
};

}  // namespace albumeer::context::testing

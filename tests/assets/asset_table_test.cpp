/*
 * Checks the embedded page assets against the build output on disk, and that lookup matches only
 * whole keys. It also checks that a damaged Brotli stream reads as absent, that decompression
 * ignores a wrong size hint, and that the perfect hash gives each key its own slot. sha256_source
 * formats a script digest so it can be compared with the hash source the table reports for a page.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>
#include <string>

#include "assets/asset_fixture.h"
#include "context/assets/decompress_brotli.h"
#include "context/assets/embedded_assets.h"

namespace albumeer::context {
namespace {

using testing::brotli;
using testing::bytes_of;
using testing::FixtureTable;
using testing::read_dist_file;

// A 32-byte SHA-256 digest encodes to 44 base64 characters, and the quotes and prefix add 9,
// giving the 53 checked below.
std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char base64[64] = {};
  // base64 holds the 44 characters plus the terminating NUL, which the std::string constructor
  // below relies on.
  EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

// There must be exactly four keys, each a build file's path with a leading slash, and each must
// decode to that file's bytes.
TEST(EmbeddedAssets, HoldsThePageBuildByteForByte) {
  const AssetTable assets = embedded_assets();
  const std::string files[] = {"index.html", "assets/index-BuxHl4Ui.js",
                               "assets/index-gCbHpFBT.css", "logo.svg"};
  std::set<std::string_view> keys;
  for (const EmbeddedAsset& file : assets.files()) keys.insert(file.key);
  EXPECT_EQ(keys.size(), 4u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> plain = read_dist_file(file);
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(keys.contains("/" + file));
    EXPECT_EQ(assets.get("/" + file), plain);
  }
}

TEST(EmbeddedAssets, ScriptHashIsTheSha256OfTheScript) {
  const AssetTable assets = embedded_assets();
  const std::string expected = sha256_source(read_dist_file("assets/index-BuxHl4Ui.js"));
  EXPECT_EQ(expected.size(), 53u);
  const std::vector<CspHashSource> want = {{CspHashKind::script, expected}};
  EXPECT_EQ(assets.policy_hashes("/index.html"), want);
  EXPECT_EQ(assets.policy_hashes("/logo.svg"), want);
}

// No case folding, no missing or extra slash and no prefix match; a default AssetTable holds
// nothing and reports no hashes.
TEST(AssetTable, LooksUpWholeKeysOnly) {
  const AssetTable assets = embedded_assets();
  for (const char* key : {"", "/", "index.html", "/Index.html", "/index.htm", "/index.html/",
                          "/assets", "/assets/index-BuxHl4Ui.jsx"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(assets.get(key).has_value());
  }
  // The view spans 10 bytes, the NUL included, so it differs from the stored key.
  EXPECT_FALSE(assets.get(std::string_view("/logo.svg\0", 10)).has_value());
  EXPECT_FALSE(AssetTable().get("/index.html").has_value());
  EXPECT_TRUE(AssetTable().policy_hashes("/index.html").empty());
}

// Only the intact stream decodes; the cut, flipped and empty ones give no value rather than
// partial bytes.
TEST(AssetTable, BrokenStreamsCountAsAbsent) {
  const std::vector<std::uint8_t> plain = bytes_of(std::string(20000, 'x') + "tail");
  const std::vector<std::uint8_t> stored = brotli(plain);
  std::vector<std::uint8_t> corrupt = stored;
  // XOR with 0x5a changes every byte of the stream.
  for (std::size_t i = 0; i < corrupt.size(); ++i) corrupt[i] ^= 0x5a;

  FixtureTable fixture;
  fixture.add_stored("/whole", stored, plain.size());
  fixture.add_stored("/truncated", {stored.begin(), stored.end() - 2}, plain.size());
  fixture.add_stored("/corrupt", corrupt, plain.size());
  fixture.add_stored("/empty", {}, plain.size());
  const AssetTable assets = fixture.table();

  EXPECT_EQ(assets.get("/whole"), plain);
  EXPECT_FALSE(assets.get("/truncated").has_value());
  EXPECT_FALSE(assets.get("/corrupt").has_value());
  EXPECT_FALSE(assets.get("/empty").has_value());
}

TEST(DecompressBrotli, DecodesWhateverTheSizeHint) {
  // A few input bytes that decode to much more, with a hint too small, exact and too large.
  const std::vector<std::uint8_t> plain(300000, 'a');
  // Hints of 0 and 10 force the output to grow many times; a hint of twice the size leaves spare
  // room that must not appear in the result.
  for (const std::size_t hint : {std::size_t(0), std::size_t(10), plain.size(), plain.size() * 2}) {
    EXPECT_EQ(decompress_brotli(brotli(plain), hint), plain) << "hint " << hint;
  }
  // An empty input still compresses to a stream, and it decodes to nothing whatever the hint.
  EXPECT_EQ(decompress_brotli(brotli({}), 0), std::vector<std::uint8_t>{});
  EXPECT_EQ(decompress_brotli(brotli({}), 100), std::vector<std::uint8_t>{});
}

// Seven keys must land in seven distinct slots of a table sized to the key count.
TEST(PerfectHash, GivesEveryKeyItsOwnSlot) {
  const std::vector<std::string_view> keys = {"/a", "/b", "/c", "/d", "/e", "/f", "/g"};
  const auto hash = find_perfect_hash(keys);
  ASSERT_TRUE(hash.has_value());
  std::set<std::uint32_t> slots;
  for (std::string_view key : keys) {
    slots.insert(perfect_hash_slot(hash->seed, key, keys.size()));
  }
  EXPECT_EQ(slots.size(), keys.size());
  const std::vector<std::string_view> twice = {"/a", "/a"};
  // Two equal keys always share a slot, so the search must report failure.
  EXPECT_FALSE(find_perfect_hash(twice, 1000).has_value());
}

}  // namespace
}  // namespace albumeer::context

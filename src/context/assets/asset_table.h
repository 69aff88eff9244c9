#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace albumeer::context {

// One embedded file: its key and its bytes as one Brotli stream.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> stored;
  std::size_t plain_size = 0;
};

enum class CspHashKind { script, style };

// A content-security-policy hash source such as 'sha256-…'.
struct CspHashSource {
  CspHashKind kind = CspHashKind::script;
  std::string text;

  bool operator==(const CspHashSource&) const = default;
};

// The embedded page files, each stored as one Brotli stream; read-only.
class AssetTable {
 public:
  // An empty table: every look-up gives none.
  AssetTable() = default;

  // `files` are looked up through `slots` (slot -> index into files) with `seed`; the spans
  // must outlive the table.
  AssetTable(std::span<const EmbeddedAsset> files, std::uint32_t seed,
             std::span<const std::uint16_t> slots, std::vector<CspHashSource> script_hashes,
             std::map<std::string, std::vector<CspHashSource>, std::less<>> page_hashes);

  // The decoded bytes of the file under exactly `key`; none when absent or undecodable.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // The script hashes followed by those recorded for `page_path`.
  std::vector<CspHashSource> policy_hashes(std::string_view page_path) const;

  // Called once when the application is set up; there is nothing to prepare.
  void setup() const {}

  std::span<const EmbeddedAsset> files() const { return files_; }

 private:
  const EmbeddedAsset* find(std::string_view key) const;

  std::span<const EmbeddedAsset> files_;
  std::uint32_t seed_ = 0;
  std::span<const std::uint16_t> slots_;
  std::vector<CspHashSource> script_hashes_;
  std::map<std::string, std::vector<CspHashSource>, std::less<>> page_hashes_;
};

}  // namespace albumeer::context

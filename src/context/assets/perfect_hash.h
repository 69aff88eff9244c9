#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace albumeer::context {

// Slot of `key` in a table of `slot_count` slots: seeded FNV-1a, then a final mix.
constexpr std::uint32_t perfect_hash_slot(std::uint32_t seed, std::string_view key,
                                          std::size_t slot_count) {
  std::uint32_t h = 2166136261u ^ seed;
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return static_cast<std::uint32_t>(h % slot_count);
}

// A minimal perfect hash: one slot per key, slot i holding the index of its key.
struct PerfectHash {
  std::uint32_t seed = 0;
  std::vector<std::uint16_t> slots;
};

// Searches seeds until every key lands in its own slot; none for duplicate keys or when no
// seed below `max_seed` works.
inline std::optional<PerfectHash> find_perfect_hash(std::span<const std::string_view> keys,
                                                    std::uint32_t max_seed = 1u << 24) {
  constexpr std::uint16_t EMPTY = 0xffff;
  if (keys.size() >= EMPTY) return std::nullopt;
  for (std::uint32_t seed = 0; seed < max_seed; ++seed) {
    PerfectHash found{seed, std::vector<std::uint16_t>(keys.size(), EMPTY)};
    bool clash = false;
    for (std::size_t i = 0; i < keys.size() && !clash; ++i) {
      auto& slot = found.slots[perfect_hash_slot(seed, keys[i], keys.size())];
      clash = slot != EMPTY;
      slot = static_cast<std::uint16_t>(i);
    }
    if (!clash) return found;
  }
  return std::nullopt;
}

}  // namespace albumeer::context

#pragma once

#include <cstddef>
#include <new>

namespace albumeer::sys {

// Room for a buffer that is filled once from end to end. From LARGE_PAGE_BYTES on it is a
// mapping of its own, aligned to a large page and backed by large pages where they are
// offered: filling it then takes a few hundred page faults instead of tens of thousands, and
// its start is aligned for direct writes to a file. Smaller rooms come from the heap.
inline constexpr std::size_t LARGE_PAGE_BYTES = 2 * 1024 * 1024;
void* allocate_large(std::size_t bytes);
void free_large(void* data, std::size_t bytes) noexcept;

// Faults the whole pages within [data, data + size) in, writable, without changing what they
// hold, so that a thread writing there later takes no page faults. A hint only.
void populate(void* data, std::size_t size);

template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(allocate_large(n * sizeof(T))); }
  void deallocate(T* data, std::size_t n) noexcept { free_large(data, n * sizeof(T)); }

  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace albumeer::sys

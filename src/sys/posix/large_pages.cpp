/*
 * Large buffers get an anonymous mapping aligned to 2 MiB, and smaller ones come from operator
 * new. free_large uses the same size threshold to pick munmap or operator delete, so it must be
 * given the size that was allocated.
 */
#include "sys/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace albumeer::sys {
namespace {

constexpr std::uintptr_t PAGE_BYTES = 4096;

// Rounds up to whole large pages: 3 MiB gives 4 MiB.
std::size_t mapped_size(std::size_t bytes) {
  return (bytes + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
}

}  // namespace

void* allocate_large(std::size_t bytes) {
  if (bytes < LARGE_PAGE_BYTES) return ::operator new(bytes);
  const std::size_t size = mapped_size(bytes);
  // One large page more than needed, then the unaligned ends are given back.
  void* mapped = ::mmap(nullptr, size + LARGE_PAGE_BYTES, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Failure is reported as std::bad_alloc, as allocators must.
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  // If start is 4 KiB past a large-page boundary, the head trimmed is 2 MiB minus 4 KiB and the
  // tail is 4 KiB; an already aligned start trims no head and a 2 MiB tail.
  const std::uintptr_t aligned =
      (start + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const std::uintptr_t tail = start + LARGE_PAGE_BYTES - aligned; tail > 0) {
    ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  }
  auto* data = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  ::madvise(data, size, MADV_HUGEPAGE);
#endif
  return data;
}

void populate(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Only whole pages inside the range are touched: data at 0x1100 with size 0x3000 populates
  // 0x2000 up to 0x4000.
  const std::uintptr_t first = (begin + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
  const std::uintptr_t last = (begin + size) / PAGE_BYTES * PAGE_BYTES;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

// The size is rounded the same way as in allocate_large, so the whole trimmed mapping is unmapped.
void free_large(void* data, std::size_t bytes) noexcept {
  if (bytes < LARGE_PAGE_BYTES) {
    ::operator delete(data);
    return;
  }
  ::munmap(data, mapped_size(bytes));
}

}  // namespace albumeer::sys

#include "sys/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace albumeer::sys {
namespace {

// Smaller ranges gain nothing and would only split the heap's mapping.
constexpr std::uintptr_t LARGE_PAGE_BYTES = 2 * 1024 * 1024;

}  // namespace

void prefer_large_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last > first && last - first >= LARGE_PAGE_BYTES) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace albumeer::sys

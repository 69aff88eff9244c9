#pragma once

#include <cstddef>

namespace albumeer::sys {

// Asks for the whole pages within [data, data + size) to be backed by large pages when they
// are first touched: a buffer filled once from end to end then takes a few hundred page
// faults instead of tens of thousands. A hint only; nothing happens where it is not offered.
void prefer_large_pages(void* data, std::size_t size);

}  // namespace albumeer::sys

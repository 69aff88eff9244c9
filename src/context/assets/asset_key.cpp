/*
 * Normalises a file name into an asset table key. Example: "./css\app.css" gives "/css/app.css",
 * and "" or "." gives "/".
 */
#include "context/assets/asset_key.h"

namespace albumeer::context {

std::string asset_key(std::string_view name) {
  std::string key;
  std::size_t start = 0;
  // Runs up to start == size so the part after the last separator is visited.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

}  // namespace albumeer::context

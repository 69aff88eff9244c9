#pragma once

#include <string>

namespace albumeer::url {

// Normalises `text` to Unicode Normalization Form C in place.
void to_nfc(std::u32string& text);

}  // namespace albumeer::url

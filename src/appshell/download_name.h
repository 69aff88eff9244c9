#pragma once

#include <string>
#include <string_view>

namespace albumeer::appshell {

// The name a save dialog offers for a page's download.
inline constexpr std::string_view DEFAULT_DOWNLOAD_NAME = "download";
// The longest name, in bytes, a download can be saved under: the usual file systems take 255,
// and WebKit first writes the file under the name with ".wkdownload" appended.
inline constexpr std::size_t MAX_DOWNLOAD_NAME_BYTES = 255 - 11;

// A plain file name made from a name a page suggested: only the part after the last "/" or
// "\", without control characters and format characters (general category Cf), without white
// space or dots at either end, valid UTF-8 (a broken sequence becomes U+FFFD) and at most
// MAX_DOWNLOAD_NAME_BYTES long (the extension kept when it is short); DEFAULT_DOWNLOAD_NAME
// when nothing is left.
std::string plain_download_name(std::string_view suggested);

}  // namespace albumeer::appshell

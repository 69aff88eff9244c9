#pragma once

#include <expected>
#include <optional>
#include <string>

namespace albumeer::updater {

// An offered update, as check_update replies it.
struct UpdateInfo {
  std::string version;
  std::string notes;
  std::string url;
  std::string sha256;
};

// Appends the record as one compact JSON object, members in declaration order, strings with
// the minimal escaping (only '"', '\\' and U+0000..U+001F; everything else as its bytes).
std::expected<void, std::string> serialize_update_info(const UpdateInfo& info, std::string& out);

// "null" without a record, else the object.
std::expected<std::string, std::string> serialize_update_check_result(
    std::optional<UpdateInfo> info);

// Appends `text` as a JSON string with the minimal escaping.
void append_json_string(std::string_view text, std::string& out);

}  // namespace albumeer::updater

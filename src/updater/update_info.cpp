/*
 * Writes an offered update as compact JSON. serialize_update_check_result turns an optional record
 * into "null" or into the object that serialize_update_info builds, which writes each member in a
 * fixed order through append_json_string. Only the characters that JSON requires are escaped, so
 * non-ASCII UTF-8 bytes are copied through unchanged.
 */
#include "updater/update_info.h"

namespace albumeer::updater {

void append_json_string(std::string_view text, std::string& out) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += HEX[static_cast<unsigned char>(c) >> 4];
          out += HEX[static_cast<unsigned char>(c) & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::expected<void, std::string> serialize_update_info(const UpdateInfo& info, std::string& out) {
  out += "{\"version\":";
  append_json_string(info.version, out);
  out += ",\"notes\":";
  append_json_string(info.notes, out);
  out += ",\"url\":";
  append_json_string(info.url, out);
  out += ",\"sha256\":";
  append_json_string(info.sha256, out);
  out += '}';
  return {};
}

std::expected<std::string, std::string> serialize_update_check_result(
    std::optional<UpdateInfo> info) {
  if (!info) return std::string("null");
  // The record is moved out of the optional and then written; any error from serialize_update_info
  // is passed on unchanged.
  const UpdateInfo record = std::move(*info);
  info.reset();
  std::string out;
  if (auto written = serialize_update_info(record, out); !written) {
    return std::unexpected(written.error());
  }
  return out;
}

}  // namespace albumeer::updater

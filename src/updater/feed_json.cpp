#include "updater/feed_json.h"

namespace albumeer::updater {
namespace {

// The deepest nesting of arrays and objects outside strings. The text need not be valid:
// anything the scan gets wrong the parser refuses anyway.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_feed_json(std::string_view text) {
  // The library skips a leading byte-order mark; RFC 8259 text does not have one here.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("byte-order mark");
  // The library ends its input at a NUL byte and would ignore whatever follows; JSON text
  // has no raw NUL anywhere, not even inside a string.
  if (text.find('\0') != std::string_view::npos) return std::unexpected("NUL byte");
  if (nesting_depth(text) > MAX_FEED_JSON_DEPTH) return std::unexpected("nested too deeply");
  // Strict parse: trailing non-whitespace and numbers beyond double range are errors;
  // duplicate members keep the last value.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::unexpected("invalid JSON");
  return value;
}

}  // namespace albumeer::updater

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/parsed_url.h"

namespace albumeer::url {

// The basic URL parser and the assembly of a ParsedUrl from its components.
class UrlParser {
 public:
  static std::expected<ParsedUrl, std::string> parse(std::string_view input, const ParsedUrl* base);

  // Components of a URL record; `host` is already serialized, `path` is the serialized path.
  struct Parts {
    std::string_view scheme, username, password;
    std::optional<std::string_view> host;
    std::optional<std::uint16_t> port;
    std::string_view path;
    bool opaque_path = false;
    std::optional<std::string_view> query, fragment;
  };
  static ParsedUrl assemble(const Parts& parts);
  static Parts parts_of(const ParsedUrl& url);

 private:
  // One pass over the commonest URLs, absolute ones with a special scheme and references
  // relative to such a URL; NOT_SIMPLE (false for the relative ones) leaves `in` to the full
  // parser.
  static std::expected<ParsedUrl, std::string> parse_full(std::string_view input,
                                                          const ParsedUrl* base);
  enum class Simple : std::uint8_t { NOT_SIMPLE, PARSED, INVALID_HOST };
  static Simple parse_simple(std::string_view in, const ParsedUrl* base, ParsedUrl& result);
  static bool parse_simple_relative(std::string_view in, const ParsedUrl& base, ParsedUrl& result);
};

}  // namespace albumeer::url

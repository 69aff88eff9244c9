#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace albumeer::url {

// A URL parsed by the WHATWG URL Standard's basic URL parser.
class ParsedUrl {
 public:
  // An absolute URL, or the failure's description.
  static std::expected<ParsedUrl, std::string> parse(std::string_view input);
  // A URL reference resolved against `base`.
  static std::expected<ParsedUrl, std::string> parse(std::string_view input,
                                                     const ParsedUrl& base);

  // Lower-case scheme without the ':'.
  std::string_view scheme() const;
  std::string_view username() const;
  std::string_view password() const;
  // The serialized host ("example.com", "127.0.0.1", "[::1]"); empty when there is none.
  std::string_view host() const;
  bool has_host() const;
  // The port when one is given and it is not the scheme's default.
  std::optional<std::uint16_t> port() const;
  // The serialized path (the opaque path for URLs such as "mailto:x").
  std::string path() const;
  // Without the leading '?' and '#'; none when absent.
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  bool is_special() const;

  // The href: the full serialization, fragment included.
  const std::string& href() const;
  // The serialization without the fragment.
  std::string serialize_without_fragment() const;
  // The ASCII serialization of the origin; "null" for an opaque origin.
  std::string origin() const;
  // The same URL without user name, password and fragment (for referers and failure texts).
  ParsedUrl without_credentials_and_fragment() const;
  // The same URL without user name and password.
  ParsedUrl without_credentials() const;

  friend bool operator==(const ParsedUrl& a, const ParsedUrl& b) { return a.href() == b.href(); }

 private:
  ParsedUrl() = default;
  std::string href_;
  // Component offsets into href_, as the parser records them.
  std::uint32_t scheme_end_ = 0, username_end_ = 0, host_start_ = 0, host_end_ = 0,
                pathname_start_ = 0, search_start_ = 0, hash_start_ = 0;
  std::int32_t port_ = -1;  // none when negative
  bool has_host_ = false, has_search_ = false, has_hash_ = false, has_opaque_path_ = false;
  friend class UrlParser;
};

}  // namespace albumeer::url

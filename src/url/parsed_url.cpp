/*
 * ParsedUrl keeps one serialized string, href_, together with offsets into it. Each accessor
 * slices href_ between two offsets, and flags record whether a host, query or fragment exists.
 * Parsing goes through UrlParser with or without a base. The credential-stripping copies split the
 * URL into parts with UrlParser, clear some parts and assemble a new URL.
 */
#include "url/parsed_url.h"

#include "url/url_parser.h"

namespace albumeer::url {

std::expected<ParsedUrl, std::string> ParsedUrl::parse(std::string_view input) {
  return UrlParser::parse(input, nullptr);
}

std::expected<ParsedUrl, std::string> ParsedUrl::parse(std::string_view input,
                                                       const ParsedUrl& base) {
  return UrlParser::parse(input, &base);
}

std::string_view ParsedUrl::scheme() const {
  return std::string_view(href_).substr(0, scheme_end_);
}

std::string_view ParsedUrl::username() const {
  if (!has_host_) return {};
  // The ':' sits at scheme_end_ and "//" follows it, so the username starts three bytes later.
  const std::size_t start = scheme_end_ + 3;
  return std::string_view(href_).substr(start, username_end_ - start);
}

std::string_view ParsedUrl::password() const {
  if (!has_host_ || username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  return std::string_view(href_).substr(username_end_ + 1, host_start_ - username_end_ - 2);
}

std::string_view ParsedUrl::host() const {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

bool ParsedUrl::has_host() const { return has_host_; }

std::optional<std::uint16_t> ParsedUrl::port() const {
  // A negative port_ means the URL has no port.
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::string ParsedUrl::path() const {
  return href_.substr(pathname_start_, search_start_ - pathname_start_);
}

std::optional<std::string_view> ParsedUrl::query() const {
  if (!has_search_) return std::nullopt;
  // The query excludes its '?' and ends where the fragment begins; the fragment excludes its '#'.
  return std::string_view(href_).substr(search_start_ + 1, hash_start_ - search_start_ - 1);
}

std::optional<std::string_view> ParsedUrl::fragment() const {
  if (!has_hash_) return std::nullopt;
  return std::string_view(href_).substr(hash_start_ + 1);
}

bool ParsedUrl::is_special() const {
  const auto s = scheme();
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

const std::string& ParsedUrl::href() const { return href_; }

std::string ParsedUrl::serialize_without_fragment() const { return href_.substr(0, hash_start_); }

std::string ParsedUrl::origin() const {
  const auto s = scheme();
  if (s == "blob") {
    // A blob URL takes the origin of the URL in its path when that URL is http or https; every
    // other case gives the opaque "null".
    const auto inner = parse(path());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out;
    // Six bytes leave room for ':' and a port of up to five digits.
    out.reserve(s.size() + 3 + (host_end_ - host_start_) + 6);
    out.append(s);
    out.append("://");
    out.append(host());
    if (port_ >= 0) {
      out.push_back(':');
      out.append(std::to_string(port_));
    }
    return out;
  }
  return "null";
}

ParsedUrl ParsedUrl::without_credentials_and_fragment() const {
  auto parts = UrlParser::parts_of(*this);
  parts.username = parts.password = {};
  parts.fragment.reset();
  return UrlParser::assemble(parts);
}

ParsedUrl ParsedUrl::without_credentials() const {
  auto parts = UrlParser::parts_of(*this);
  parts.username = parts.password = {};
  return UrlParser::assemble(parts);
}

}  // namespace albumeer::url

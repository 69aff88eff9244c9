#include "url/url_parser.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "url/host_parser.h"
#include "url/percent_encode.h"

namespace albumeer::url {
namespace {

constexpr int END = -1;

enum class State : std::uint8_t {
  SCHEME_START,
  SCHEME,
  NO_SCHEME,
  SPECIAL_RELATIVE_OR_AUTHORITY,
  PATH_OR_AUTHORITY,
  RELATIVE,
  RELATIVE_SLASH,
  SPECIAL_AUTHORITY_SLASHES,
  SPECIAL_AUTHORITY_IGNORE_SLASHES,
  AUTHORITY,
  HOST,
  PORT,
  FILE,
  FILE_SLASH,
  FILE_HOST,
  PATH_START,
  PATH,
  OPAQUE_PATH,
  QUERY,
  FRAGMENT,
};

// -1: not special; 0: special without a default port ("file"); otherwise the default port.
int special_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      return scheme == "ws" ? 80 : -1;
    case 3:
      if (scheme == "ftp") return 21;
      return scheme == "wss" ? 443 : -1;
    case 4:
      if (scheme == "http") return 80;
      return scheme == "file" ? 0 : -1;
    case 5:
      return scheme == "https" ? 443 : -1;
    default:
      return -1;
  }
}

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Bytes that end a run in the authority, host, path and opaque-path states; a backslash ends
// the first three only in special URLs.
constexpr std::uint8_t ENDS_AUTHORITY = 1, ENDS_HOST = 2, ENDS_PATH = 4, ENDS_OPAQUE_PATH = 8,
                       BACKSLASH = 16;
constexpr std::array<std::uint8_t, 256> RUN_END = [] {
  std::array<std::uint8_t, 256> table{};
  for (const char c : {'/', '?', '#'})
    table[static_cast<unsigned char>(c)] = ENDS_AUTHORITY | ENDS_HOST | ENDS_PATH;
  table['@'] |= ENDS_AUTHORITY;
  for (const char c : {':', '[', ']'}) table[static_cast<unsigned char>(c)] |= ENDS_HOST;
  table['\\'] = BACKSLASH;
  for (const char c : {' ', '?', '#'}) table[static_cast<unsigned char>(c)] |= ENDS_OPAQUE_PATH;
  return table;
}();

bool is_scheme_char(int c) {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

bool is_file_scheme(std::string_view s) {
  return s.size() == 4 && s[0] == 'f' && s[1] == 'i' && s[2] == 'l' && s[3] == 'e';
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

bool contains_any(std::string_view s, char a, char b, char c) {
  return std::memchr(s.data(), a, s.size()) != nullptr ||
         std::memchr(s.data(), b, s.size()) != nullptr ||
         std::memchr(s.data(), c, s.size()) != nullptr;
}

bool is_ascii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

// Copies `in` into `out` with every ill-formed UTF-8 sequence replaced by U+FFFD; false when `in`
// was well-formed (then `out` is not touched).
bool replace_invalid_utf8(std::string_view in, std::string& out) {
  std::size_t i = 0;
  const std::size_t n = in.size();
  bool copying = false;
  std::size_t clean_from = 0;
  const auto flush_bad = [&](std::size_t bad_start, std::size_t bad_end) {
    if (!copying) {
      out.clear();
      copying = true;
    }
    out.append(in.data() + clean_from, bad_start - clean_from);
    out.append("\xEF\xBF\xBD");
    clean_from = bad_end;
  };
  while (i < n) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      flush_bad(i, i + 1);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto cont = static_cast<unsigned char>(in[j]);
      if (cont < lower || cont > upper) {
        ok = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (!ok) {
      flush_bad(i, j);
      i = j;
      continue;
    }
    i = j;
  }
  if (!copying) return false;
  out.append(in.data() + clean_from, n - clean_from);
  return true;
}

// The URL record under construction; reused per thread so that parsing rarely allocates.
struct Record {
  std::string scheme, username, password, host, path, query, fragment;
  bool has_host = false, opaque_path = false, has_query = false, has_fragment = false;
  std::optional<std::uint16_t> port;

  void clear() {
    scheme.clear();
    username.clear();
    password.clear();
    host.clear();
    path.clear();
    query.clear();
    fragment.clear();
    has_host = opaque_path = has_query = has_fragment = false;
    port.reset();
  }
};

struct Scratch {
  Record url;
  std::string buffer, cleaned, sanitized;
};

// The first segment of a serialized path ("/a/b" gives "a").
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  const auto next = path.find('/', 1);
  return path.substr(1, next == std::string_view::npos ? path.npos : next - 1);
}

void shorten_path(Record& url) {
  if (url.path.size() == 3 && is_file_scheme(url.scheme) &&
      url.path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(std::string_view(url.path).substr(1))) {
    return;
  }
  const auto last = url.path.rfind('/');
  if (last != std::string::npos) url.path.resize(last);
}

std::unexpected<std::string> failure(std::string_view reason) {
  return std::unexpected("invalid URL: " + std::string(reason));
}

}  // namespace

std::expected<ParsedUrl, std::string> UrlParser::parse(std::string_view raw,
                                                       const ParsedUrl* base) {
  thread_local Scratch scratch;
  Record& url = scratch.url;
  std::string& buffer = scratch.buffer;
  url.clear();
  buffer.clear();

  // Leading and trailing C0 controls and spaces go, then every tab and newline.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string_view in = raw;
  if (contains_any(in, '\t', '\n', '\r')) {
    scratch.cleaned.clear();
    for (char c : in) {
      if (c != '\t' && c != '\n' && c != '\r') scratch.cleaned.push_back(c);
    }
    in = scratch.cleaned;
  }
  if (!is_ascii(in) && replace_invalid_utf8(in, scratch.sanitized)) in = scratch.sanitized;

  const auto n = static_cast<std::ptrdiff_t>(in.size());
  std::ptrdiff_t p = 0;
  State state = State::SCHEME_START;
  bool special = false;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  std::size_t segment_start = std::string::npos;

  const auto remaining_starts_with = [&](char c) { return p + 1 < n && in[p + 1] == c; };
  const auto rest = [&] { return in.substr(static_cast<std::size_t>(p)); };
  // The run of bytes from p up to (not including) the first one for which `stop` holds; p is
  // left on the run's last byte.
  const auto take_run = [&](auto stop) {
    std::ptrdiff_t end = p + 1;
    while (end < n && !stop(in[end])) ++end;
    const auto run = in.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
    p = end - 1;
    return run;
  };
  // take_run for the bytes that RUN_END marks with `mask`.
  const auto take_until = [&](std::uint8_t mask) {
    if (mask != ENDS_OPAQUE_PATH && special) mask |= BACKSLASH;
    return take_run(
        [mask](char b) { return (RUN_END[static_cast<unsigned char>(b)] & mask) != 0; });
  };
  const auto path_of = [](const ParsedUrl& url) {
    return std::string_view(url.href_).substr(url.pathname_start_,
                                              url.search_start_ - url.pathname_start_);
  };
  const auto copy_base_authority = [&] {
    url.username.assign(base->username());
    url.password.assign(base->password());
    url.has_host = base->has_host_;
    url.host.assign(base->host());
    url.port = base->port_;
  };
  const auto copy_base_query = [&] {
    url.has_query = base->has_search_;
    if (url.has_query) url.query.assign(*base->query());
  };
  // "?" opens an empty query (replacing one copied from the base), "#" the fragment.
  const auto start_query = [&] {
    url.query.clear();
    url.has_query = true;
    state = State::QUERY;
  };
  const auto start_fragment = [&] {
    url.has_fragment = true;
    state = State::FRAGMENT;
  };
  const auto set_scheme_from_base = [&] {
    url.scheme.assign(base->scheme());
    special = special_port(url.scheme) >= 0;
  };

  for (;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(in[p]) : END;
    switch (state) {
      case State::SCHEME_START:
        if (is_alpha(c)) {
          // The whole run of scheme characters at once; SCHEME then sees what ends it.
          buffer.append(
              take_run([](char b) { return !is_scheme_char(static_cast<unsigned char>(b)); }));
          for (char& b : buffer) b = to_lower(static_cast<unsigned char>(b));
          state = State::SCHEME;
        } else {
          state = State::NO_SCHEME;
          --p;
        }
        break;

      case State::SCHEME:
        if (is_scheme_char(c)) {
          buffer.push_back(to_lower(c));
        } else if (c == ':') {
          url.scheme.swap(buffer);
          buffer.clear();
          special = special_port(url.scheme) >= 0;
          if (is_file_scheme(url.scheme)) {
            state = State::FILE;
          } else if (special && base != nullptr && base->scheme() == url.scheme) {
            state = State::SPECIAL_RELATIVE_OR_AUTHORITY;
          } else if (special) {
            state = State::SPECIAL_AUTHORITY_SLASHES;
          } else if (remaining_starts_with('/')) {
            state = State::PATH_OR_AUTHORITY;
            ++p;
          } else {
            url.opaque_path = true;
            state = State::OPAQUE_PATH;
          }
        } else {
          buffer.clear();
          state = State::NO_SCHEME;
          p = -1;
        }
        break;

      case State::NO_SCHEME:
        if (base == nullptr || (base->has_opaque_path_ && c != '#')) {
          return failure(base == nullptr ? "no scheme" : "relative to a URL with an opaque path");
        }
        if (base->has_opaque_path_) {
          set_scheme_from_base();
          url.path.assign(path_of(*base));
          url.opaque_path = true;
          copy_base_query();
          start_fragment();
        } else if (!is_file_scheme(base->scheme())) {
          state = State::RELATIVE;
          --p;
        } else {
          state = State::FILE;
          --p;
        }
        break;

      case State::SPECIAL_RELATIVE_OR_AUTHORITY:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::SPECIAL_AUTHORITY_IGNORE_SLASHES;
          ++p;
        } else {
          state = State::RELATIVE;
          --p;
        }
        break;

      case State::PATH_OR_AUTHORITY:
        if (c == '/') {
          state = State::AUTHORITY;
        } else {
          state = State::PATH;
          --p;
        }
        break;

      case State::RELATIVE:
        set_scheme_from_base();
        if (c == '/' || (special && c == '\\')) {
          state = State::RELATIVE_SLASH;
        } else {
          copy_base_authority();
          url.path.assign(path_of(*base));
          copy_base_query();
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != END) {
            url.query.clear();
            url.has_query = false;
            shorten_path(url);
            state = State::PATH;
            --p;
          }
        }
        break;

      case State::RELATIVE_SLASH:
        if (special && (c == '/' || c == '\\')) {
          state = State::SPECIAL_AUTHORITY_IGNORE_SLASHES;
        } else if (c == '/') {
          state = State::AUTHORITY;
        } else {
          copy_base_authority();
          state = State::PATH;
          --p;
        }
        break;

      case State::SPECIAL_AUTHORITY_SLASHES:
        state = State::SPECIAL_AUTHORITY_IGNORE_SLASHES;
        if (c == '/' && remaining_starts_with('/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SPECIAL_AUTHORITY_IGNORE_SLASHES:
        if (c != '/' && c != '\\') {
          state = State::AUTHORITY;
          --p;
        }
        break;

      case State::AUTHORITY:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, b,
                           EncodeSet::USERINFO);
          }
          buffer.clear();
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return failure("credentials without a host");
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::HOST;
        } else {
          buffer.append(take_until(ENDS_AUTHORITY));
        }
        break;

      case State::HOST:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return failure("missing host");
          if (!parse_host(buffer, !special, url.host)) return failure("invalid host");
          url.has_host = true;
          buffer.clear();
          state = State::PORT;
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return failure("missing host");
          if (!parse_host(buffer, !special, url.host)) return failure("invalid host");
          url.has_host = true;
          buffer.clear();
          state = State::PATH_START;
        } else if (c == '[' || c == ']') {
          inside_brackets = c == '[';
          buffer.push_back(static_cast<char>(c));
        } else {
          buffer.append(take_until(ENDS_HOST));
        }
        break;

      case State::PORT:
        if (is_digit(c)) {
          buffer.append(take_run([](char b) { return !is_digit(b); }));
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return failure("port out of range");
            }
            if (static_cast<int>(port) == special_port(url.scheme)) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::PATH_START;
          --p;
        } else {
          return failure("invalid port");
        }
        break;

      case State::FILE:
        url.scheme.assign("file");
        special = true;
        url.has_host = true;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::FILE_SLASH;
        } else if (base != nullptr && is_file_scheme(base->scheme())) {
          url.host.assign(base->host());
          url.has_host = base->has_host_;
          url.path.assign(path_of(*base));
          copy_base_query();
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != END) {
            url.query.clear();
            url.has_query = false;
            if (!starts_with_windows_drive_letter(rest())) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::PATH;
            --p;
          }
        } else {
          state = State::PATH;
          --p;
        }
        break;

      case State::FILE_SLASH:
        if (c == '/' || c == '\\') {
          state = State::FILE_HOST;
        } else {
          if (base != nullptr && is_file_scheme(base->scheme())) {
            url.host.assign(base->host());
            url.has_host = base->has_host_;
            const auto first = first_segment(path_of(*base));
            if (!starts_with_windows_drive_letter(rest()) &&
                is_normalized_windows_drive_letter(first)) {
              url.path.push_back('/');
              url.path.append(first);
            }
          }
          state = State::PATH;
          --p;
        }
        break;

      case State::FILE_HOST:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            state = State::PATH;
          } else if (buffer.empty()) {
            url.has_host = true;
            url.host.clear();
            state = State::PATH_START;
          } else {
            url.host.clear();
            if (!parse_host(buffer, false, url.host)) return failure("invalid host");
            if (url.host == "localhost") url.host.clear();
            url.has_host = true;
            buffer.clear();
            state = State::PATH_START;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::PATH_START:
        if (special) {
          state = State::PATH;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != END) {
          state = State::PATH;
          if (c != '/') --p;
        }
        break;

      case State::PATH:
        if (c == END || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          // The segment is either already in the path, behind `segment_start`, or in `buffer`.
          const bool in_path = segment_start != std::string::npos;
          const std::size_t start = in_path ? segment_start : url.path.size();
          const std::string_view segment =
              in_path ? std::string_view(url.path).substr(start + 1) : std::string_view(buffer);
          if (is_double_dot(segment)) {
            url.path.resize(start);
            shorten_path(url);
            if (!slash) url.path.push_back('/');
          } else if (is_single_dot(segment)) {
            url.path.resize(start);
            if (!slash) url.path.push_back('/');
          } else {
            if (!in_path) {
              url.path.push_back('/');
              url.path.append(buffer);
            }
            if (start == 0 && is_file_scheme(url.scheme) &&
                is_windows_drive_letter(std::string_view(url.path).substr(1))) {
              url.path[2] = ':';
            }
          }
          segment_start = std::string::npos;
          buffer.clear();
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          }
        } else if (buffer.empty() && segment_start == std::string::npos) {
          segment_start = url.path.size();
          url.path.push_back('/');
          append_encoded(url.path, take_until(ENDS_PATH), EncodeSet::PATH);
        } else {
          append_encoded(buffer, take_until(ENDS_PATH), EncodeSet::PATH);
        }
        break;

      case State::OPAQUE_PATH:
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c == ' ') {
          if (remaining_starts_with('?') || remaining_starts_with('#')) {
            url.path.append("%20");
          } else {
            url.path.push_back(' ');
          }
        } else if (c != END) {
          append_encoded(url.path, take_until(ENDS_OPAQUE_PATH), EncodeSet::C0_CONTROL);
        }
        break;

      case State::QUERY:
        if (c == '#') {
          start_fragment();
        } else if (c != END) {
          const auto hash = in.find('#', static_cast<std::size_t>(p));
          const auto end = hash == std::string_view::npos ? in.size() : hash;
          const auto run =
              in.substr(static_cast<std::size_t>(p), end - static_cast<std::size_t>(p));
          p = static_cast<std::ptrdiff_t>(end) - 1;
          append_encoded(url.query, run, special ? EncodeSet::SPECIAL_QUERY : EncodeSet::QUERY);
        }
        break;

      case State::FRAGMENT:
        if (c != END) {
          append_encoded(url.fragment, rest(), EncodeSet::FRAGMENT);
          p = n - 1;
        }
        break;
    }
    if (p >= n) break;
  }

  // The component offsets are 32-bit.
  const std::size_t total = url.scheme.size() + url.username.size() + url.password.size() +
                            url.host.size() + url.path.size() + url.query.size() +
                            url.fragment.size() + 16;
  if (total > UINT32_MAX) return failure("too long");

  Parts parts;
  parts.scheme = url.scheme;
  parts.username = url.username;
  parts.password = url.password;
  if (url.has_host) parts.host = url.host;
  parts.port = url.port;
  parts.path = url.path;
  parts.opaque_path = url.opaque_path;
  if (url.has_query) parts.query = url.query;
  if (url.has_fragment) parts.fragment = url.fragment;
  return assemble(parts);
}

ParsedUrl UrlParser::assemble(const Parts& parts) {
  const bool credentials = !parts.username.empty() || !parts.password.empty();
  const bool dot_prefix = !parts.host && !parts.opaque_path && parts.path.size() > 1 &&
                          parts.path[0] == '/' && parts.path[1] == '/';
  char port_digits[5];
  std::size_t port_length = 0;
  if (parts.host && parts.port) {
    unsigned value = *parts.port;
    do {
      port_digits[4 - port_length++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  std::size_t size = parts.scheme.size() + 1 + parts.path.size();
  if (parts.host) {
    size += 2 + parts.username.size() + parts.host->size();
    if (!parts.password.empty()) size += 1 + parts.password.size();
    if (credentials) size += 1;
    if (parts.port) size += 1 + port_length;
  } else if (dot_prefix) {
    size += 2;
  }
  if (parts.query) size += 1 + parts.query->size();
  if (parts.fragment) size += 1 + parts.fragment->size();

  // Written in one pass into a buffer of the final size.
  ParsedUrl result;
  result.href_.resize_and_overwrite(size, [&](char* const begin, std::size_t) {
    char* out = begin;
    const auto put = [&](std::string_view text) {
      if (text.empty()) return;  // an empty view may have no data pointer
      std::memcpy(out, text.data(), text.size());
      out += text.size();
    };
    const auto offset = [&] { return static_cast<std::uint32_t>(out - begin); };
    put(parts.scheme);
    result.scheme_end_ = offset();
    *out++ = ':';
    if (parts.host) {
      put("//");
      put(parts.username);
      result.username_end_ = offset();
      if (!parts.password.empty()) {
        *out++ = ':';
        put(parts.password);
      }
      if (credentials) *out++ = '@';
      result.host_start_ = offset();
      put(*parts.host);
      result.host_end_ = offset();
      if (parts.port) {
        *out++ = ':';
        put(std::string_view(port_digits + 5 - port_length, port_length));
      }
    } else {
      result.username_end_ = result.host_start_ = result.host_end_ = offset();
      if (dot_prefix) put("/.");
    }
    result.pathname_start_ = offset();
    put(parts.path);
    result.search_start_ = offset();
    if (parts.query) {
      *out++ = '?';
      put(*parts.query);
    }
    result.hash_start_ = offset();
    if (parts.fragment) {
      *out++ = '#';
      put(*parts.fragment);
    }
    return static_cast<std::size_t>(out - begin);
  });
  result.port_ = parts.port;
  result.has_host_ = parts.host.has_value();
  result.has_search_ = parts.query.has_value();
  result.has_hash_ = parts.fragment.has_value();
  result.has_opaque_path_ = parts.opaque_path;
  return result;
}

UrlParser::Parts UrlParser::parts_of(const ParsedUrl& url) {
  Parts parts;
  parts.scheme = url.scheme();
  parts.username = url.username();
  parts.password = url.password();
  if (url.has_host_) parts.host = url.host();
  parts.port = url.port_;
  const std::string_view href = url.href_;
  parts.path = href.substr(url.pathname_start_, url.search_start_ - url.pathname_start_);
  parts.opaque_path = url.has_opaque_path_;
  parts.query = url.query();
  parts.fragment = url.fragment();
  return parts;
}

}  // namespace albumeer::url

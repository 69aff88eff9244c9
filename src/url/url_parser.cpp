#include "url/url_parser.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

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

// Byte classes of the one-pass parser. A run of host, path, query or fragment bytes goes on until
// a byte of its STOP class; the others mark what the parser must look at afterwards.
constexpr std::uint8_t HOST_STOP = 1;  // not an ASCII letter, digit, '-', '.' or '_'
constexpr std::uint8_t HOST_UPPER = 2;
constexpr std::uint8_t AUTHORITY_END = 4;  // '/', '?', '#', '\\', and '@', which ends user info
constexpr std::uint8_t PATH_STOP = 8;      // a byte to encode, '\\', '?' or '#'; not '/'
constexpr std::uint8_t DOT_OR_PERCENT = 16;
constexpr std::uint8_t QUERY_STOP = 32;  // a byte to encode, '#' among them
constexpr std::uint8_t FRAGMENT_STOP = 64;
constexpr std::uint8_t USERINFO_STOP = 128;
constexpr std::array<std::uint8_t, 256> SIMPLE = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    std::uint8_t bits = 0;
    const bool lower = (c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '.' || c == '_';
    const bool upper = c >= 'A' && c <= 'Z';
    if (!lower && !upper) bits |= HOST_STOP;
    if (upper) bits |= HOST_UPPER;
    if (c == '/' || c == '?' || c == '#' || c == '\\' || c == '@') bits |= AUTHORITY_END;
    if (c != '/' && (c == '\\' || in_encode_set(b, EncodeSet::PATH))) bits |= PATH_STOP;
    if (c == '.' || c == '%') bits |= DOT_OR_PERCENT;
    if (in_encode_set(b, EncodeSet::SPECIAL_QUERY)) bits |= QUERY_STOP;
    if (in_encode_set(b, EncodeSet::FRAGMENT)) bits |= FRAGMENT_STOP;
    if (in_encode_set(b, EncodeSet::USERINFO)) bits |= USERINFO_STOP;
    table[b] = bits;
  }
  return table;
}();

std::uint8_t byte_class(char c) { return SIMPLE[static_cast<unsigned char>(c)]; }

// The end of the run from `i` of bytes whose class has none of the `stop` bits, eight at a time
// where it can; `seen` gathers the classes of the run's bytes.
[[gnu::always_inline]] inline std::size_t run_end(std::string_view in, std::size_t i,
                                                  std::uint8_t stop, std::uint8_t& seen) {
  const char* const s = in.data();
  // In a local, which stores through `s` cannot alias, so that it stays in a register.
  std::uint8_t classes = 0;
  for (; i + 8 <= in.size(); i += 8) {
    const auto all = static_cast<std::uint8_t>(
        byte_class(s[i]) | byte_class(s[i + 1]) | byte_class(s[i + 2]) | byte_class(s[i + 3]) |
        byte_class(s[i + 4]) | byte_class(s[i + 5]) | byte_class(s[i + 6]) | byte_class(s[i + 7]));
    if ((all & stop) != 0) break;
    classes |= all;
  }
  for (; i < in.size(); ++i) {
    const auto k = byte_class(s[i]);
    if ((k & stop) != 0) break;
    classes |= k;
  }
  seen |= classes;
  return i;
}

// The bytes that end a run of path, query or fragment bytes: those outside '!'..'~' and `Stops`;
// their class in the table has the `stop` bit.
template <char... Stops>
constexpr bool stops_run(unsigned char b) {
  return b <= 0x20 || b >= 0x7F || ((b == static_cast<unsigned char>(Stops)) || ...);
}
template <std::uint8_t Stop, char... Stops>
constexpr bool same_stops() {
  for (int c = 0; c < 256; ++c) {
    if (stops_run<Stops...>(static_cast<unsigned char>(c)) != ((SIMPLE[c] & Stop) != 0)) {
      return false;
    }
  }
  return true;
}
#define PATH_STOPS '"', '#', '<', '>', '?', '^', '`', '{', '}', '\\'
#define QUERY_STOPS '"', '#', '\'', '<', '>'
#define FRAGMENT_STOPS '"', '<', '>', '`'
static_assert(same_stops<PATH_STOP, PATH_STOPS>());
static_assert(same_stops<QUERY_STOP, QUERY_STOPS>());
static_assert(same_stops<FRAGMENT_STOP, FRAGMENT_STOPS>());

#if defined(__SSE2__)
// The end of the run from `i` of an input of at least 16 bytes, taken sixteen bytes at a time:
// `classify` gives a block's stop bits and mark bits, and `marked` is set when a mark lies before
// the first stop. Past the last full block the block ends at the input's end and overlaps the
// one before; the bits of the bytes before `i` go.
template <class Classify>
[[gnu::always_inline]] inline std::size_t block_run_end(std::string_view in, std::size_t i,
                                                        bool& marked, Classify classify) {
  const std::size_t n = in.size();
  for (;;) {
    const std::size_t at = i + 16 <= n ? i : n - 16;
    const unsigned skip = static_cast<unsigned>(i - at);
    const auto [stop_bits, mark_bits] =
        classify(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + at)));
    const std::uint32_t stops = stop_bits >> skip, marks = mark_bits >> skip;
    if (stops != 0) {
      const auto length = static_cast<unsigned>(__builtin_ctz(stops));
      marked = marked || (marks & ((1u << length) - 1)) != 0;
      return i + length;
    }
    marked = marked || marks != 0;
    if (at + 16 == n) return n;
    i += 16;
  }
}

std::uint32_t bits_of(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }

// Bytes of `v` in lo..lo + count - 1, compared as signed bytes once shifted to start at -128.
inline __m128i bytes_in_range(__m128i v, unsigned char lo, int count) {
  return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo))),
                        _mm_set1_epi8(static_cast<char>(-128 + count)));
}
#endif

// The end of the run from `i` of bytes that `stops_run` lets by, sixteen at a time where the
// processor has the instructions for it. With `Segments`, `dots` is set when a '.' or '%' in the
// run follows a '/', as the first byte of a "." or ".." segment would.
template <bool Segments, char... Stops>
[[gnu::always_inline]] inline std::size_t printable_run_end(std::string_view in, std::size_t i,
                                                            bool& dots) {
  const char* const s = in.data();
  const std::size_t n = in.size();
#if defined(__SSE2__)
  if (n >= 16) {
    // Whether the byte before the block is a '/'.
    std::uint32_t slash_before = Segments && i != 0 && s[i - 1] == '/' ? 1 : 0;
    return block_run_end(in, i, dots, [&](__m128i v) {
      // Bytes outside '!'..'~' become the signed bytes above -35.
      __m128i hit = _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x80 - 0x21)),
                                   _mm_set1_epi8(static_cast<char>(0x7E + 0x80 - 0x21)));
      ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Stops)))), ...);
      std::uint32_t marks = 0;
      if constexpr (Segments) {
        const auto slashes = bits_of(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
        marks = bits_of(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('%')))) &
                ((slashes << 1) | slash_before);
        slash_before = slashes >> 15;
      }
      return std::pair{bits_of(hit), marks};
    });
  }
#endif
  for (; i < n && !stops_run<Stops...>(static_cast<unsigned char>(s[i])); ++i) {
    if constexpr (Segments) {
      dots = dots || ((s[i] == '.' || s[i] == '%') && i != 0 && s[i - 1] == '/');
    }
  }
  return i;
}

// The end of the run from `i` of host bytes (ASCII letters, digits, '-', '.' and '_'), sixteen at
// a time where it can; `upper` is set when the run holds an upper-case letter.
[[gnu::always_inline]] inline std::size_t host_run_end(std::string_view in, std::size_t i,
                                                       bool& upper) {
  const char* const s = in.data();
  const std::size_t n = in.size();
  // A host that is no run, such as "[::1]", ends at once.
  if (i < n && (byte_class(s[i]) & HOST_STOP) != 0) return i;
#if defined(__SSE2__)
  if (n >= 16) {
    return block_run_end(in, i, upper, [](__m128i v) {
      const __m128i letters = bytes_in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
      // '-', '.' and the digits, around '/'.
      const __m128i dash_to_nine = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')),
                                                    bytes_in_range(v, '-', '9' - '-' + 1));
      const __m128i ok = _mm_or_si128(_mm_or_si128(letters, dash_to_nine),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
      return std::pair{~bits_of(ok) & 0xFFFF, bits_of(bytes_in_range(v, 'A', 26))};
    });
  }
#endif
  for (; i < n && (byte_class(s[i]) & HOST_STOP) == 0; ++i) {
    upper = upper || (byte_class(s[i]) & HOST_UPPER) != 0;
  }
  return i;
}

// A special scheme other than "file" followed by "://": its length (0 when there is none) and
// default port; the scheme, lower-cased, goes to `lower`.
std::size_t simple_scheme(std::string_view in, char (&lower)[8], int& default_port, bool& lowered) {
  if (in.size() > 8 && in.starts_with("https://")) {
    std::memcpy(lower, "https", 5);
    default_port = 443;
    return 5;
  }
  if (in.size() > 7 && in.starts_with("http://")) {
    std::memcpy(lower, "http", 4);
    default_port = 80;
    return 4;
  }
  std::size_t length = 0;
  while (length < 6 && length < in.size() && is_alpha(static_cast<unsigned char>(in[length]))) {
    lower[length] = to_lower(static_cast<unsigned char>(in[length]));
    lowered = lowered || lower[length] != in[length];
    ++length;
  }
  if (in.size() <= length + 3 || in[length] != ':' || in[length + 1] != '/' ||
      in[length + 2] != '/') {
    return 0;
  }
  const auto is = [&](const char(&name)[6]) { return std::memcmp(lower, name, length) == 0; };
  switch (length) {
    case 2:
      default_port = 80;
      return is("ws\0\0\0") ? length : 0;
    case 3:
      default_port = lower[0] == 'f' ? 21 : 443;
      return is("wss\0\0") || is("ftp\0\0") ? length : 0;
    case 4:
      default_port = 80;
      return is("http\0") ? length : 0;
    case 5:
      default_port = 443;
      return is("https") ? length : 0;
    default:
      return 0;
  }
}

// A canonical dotted-decimal IPv4 address ("192.168.0.1"), which the host parser would give back
// as it is.
bool is_canonical_ipv4(std::string_view host) {
  int parts = 0;
  for (std::size_t i = 0; i <= host.size(); ++parts) {
    std::size_t end = i;
    unsigned value = 0;
    while (end < host.size() && is_digit(host[end]) && end - i < 3) {
      value = value * 10 + static_cast<unsigned>(host[end++] - '0');
    }
    const std::size_t length = end - i;
    if (length == 0 || value > 255 || (length > 1 && host[i] == '0')) return false;
    if (end == host.size()) return parts == 3;
    if (host[end] != '.') return false;
    i = end + 1;
  }
  return false;
}

// A path with a segment that the full parser removes or goes up from ("." or "..", plain or
// percent-encoded): one that begins with '.' or '%'.
bool has_dot_segment(std::string_view path) {
  for (const char lead : {'.', '%'}) {
    for (auto at = path.find(lead); at != std::string_view::npos; at = path.find(lead, at + 1)) {
      if (at != 0 && path[at - 1] != '/') continue;
      const auto end = path.find('/', at);
      const auto segment = path.substr(at, end == std::string_view::npos ? path.npos : end - at);
      if (segment.size() <= 6 && (is_single_dot(segment) || is_double_dot(segment))) return true;
    }
  }
  return false;
}

// Where a path, query and fragment lie in the input, and what percent-encoding them adds; all
// set by scan_tail.
struct Tail {
  std::string_view path;
  std::optional<std::string_view> query, fragment;
  std::size_t path_growth, query_growth, fragment_growth;
  std::size_t hash;  // where the fragment's '#' is, or the input's end
  bool non_ascii;

  std::size_t size() const {
    return path.size() + path_growth + (query ? 1 + query->size() + query_growth : 0) +
           (fragment ? 1 + fragment->size() + fragment_growth : 0);
  }
  bool encodes() const { return path_growth + query_growth + fragment_growth != 0; }
};

// The last byte of the run of non-ASCII bytes at `i`, so that a scan takes a character's bytes in
// one step.
std::size_t last_non_ascii(std::string_view in, std::size_t i) {
  while (i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) >= 0x80) ++i;
  return i;
}

// Bytes of a query or fragment from `i` up to `stop_byte` (or the end); counts in `growth` what
// percent-encoding them adds. False on a C0 control (tabs and newlines are removed, not encoded).
template <char... Stops>
bool scan_encoded(std::string_view in, std::size_t& i, int stop_byte, std::size_t& growth,
                  bool& non_ascii) {
  for (bool unused = false;; ++i) {
    i = printable_run_end<false, Stops...>(in, i, unused);
    if (i == in.size()) return true;
    const auto b = static_cast<unsigned char>(in[i]);
    if (b == stop_byte) return true;
    if (b < 0x20) return false;
    if (b >= 0x80) {
      non_ascii = true;
      const std::size_t last = last_non_ascii(in, i);
      growth += 2 * (last - i);
      i = last;
    }
    growth += 2;
  }
}

// The path from `start` up to '?', '#' or the end, then the query and the fragment. False on
// what the full parser must see: a backslash, a control, a dot segment.
bool scan_tail(std::string_view in, std::size_t start, Tail& tail) {
  std::size_t i = start, path_growth = 0, query_growth = 0, fragment_growth = 0;
  bool non_ascii = false;
  // A path that begins with '.' or '%' may begin with a dot segment too.
  bool dots = start < in.size() && (in[start] == '.' || in[start] == '%');
  for (;; ++i) {
    i = printable_run_end<true, PATH_STOPS>(in, i, dots);
    if (i == in.size() || in[i] == '?' || in[i] == '#') break;
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x20 || b == '\\') return false;
    if (b >= 0x80) {
      non_ascii = true;
      const std::size_t last = last_non_ascii(in, i);
      path_growth += 2 * (last - i);
      i = last;
    }
    path_growth += 2;
  }
  tail.path = in.substr(start, i - start);
  if (dots && has_dot_segment(tail.path)) return false;
  tail.query.reset();
  if (i < in.size() && in[i] == '?') {
    const std::size_t query_start = ++i;
    if (!scan_encoded<QUERY_STOPS>(in, i, '#', query_growth, non_ascii)) return false;
    tail.query = in.substr(query_start, i - query_start);
  }
  tail.hash = i;
  tail.fragment.reset();
  if (i < in.size()) {
    std::size_t end = i + 1;
    if (!scan_encoded<FRAGMENT_STOPS>(in, end, -1, fragment_growth, non_ascii)) return false;
    tail.fragment = in.substr(i + 1);
  }
  tail.path_growth = path_growth;
  tail.query_growth = query_growth;
  tail.fragment_growth = fragment_growth;
  tail.non_ascii = non_ascii;
  return true;
}

// Writes the parts of a URL into a buffer of their size.
struct Writer {
  char* begin;
  char* out;

  std::uint32_t offset() const { return static_cast<std::uint32_t>(out - begin); }
  void put(std::string_view text) {
    if (text.empty()) return;  // an empty view may have no data pointer
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  }
  void put_encoded(std::string_view text, std::size_t growth, EncodeSet set) {
    if (growth == 0) {
      put(text);
    } else {
      out = write_encoded(out, text, set);
    }
  }
  // The query and fragment of `tail`, and where they start.
  void put_query_and_fragment(const Tail& tail, std::uint32_t& search_start,
                              std::uint32_t& hash_start) {
    search_start = offset();
    if (tail.query) {
      *out++ = '?';
      put_encoded(*tail.query, tail.query_growth, EncodeSet::SPECIAL_QUERY);
    }
    hash_start = offset();
    if (tail.fragment) {
      *out++ = '#';
      put_encoded(*tail.fragment, tail.fragment_growth, EncodeSet::FRAGMENT);
    }
  }
};

// A base that relative references resolve against in one pass: special, with a host.
bool simple_base(const ParsedUrl& base) { return special_port(base.scheme()) > 0; }

std::unexpected<std::string> failure(std::string_view reason) {
  return std::unexpected("invalid URL: " + std::string(reason));
}

}  // namespace

std::expected<ParsedUrl, std::string> UrlParser::parse(std::string_view raw,
                                                       const ParsedUrl* base) {
  // The one-pass parser writes into the returned object, which is then not moved.
  std::expected<ParsedUrl, std::string> result{ParsedUrl()};
  switch (parse_simple(raw, base, *result)) {
    case Simple::PARSED:
      break;
    case Simple::INVALID_HOST:
      result = failure("invalid host");
      break;
    case Simple::NOT_SIMPLE:
      result = parse_full(raw, base);
      break;
  }
  return result;
}

std::expected<ParsedUrl, std::string> UrlParser::parse_full(std::string_view raw,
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
    url.port = base->port();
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
  result.port_ = parts.port ? *parts.port : -1;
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
  parts.port = url.port();
  const std::string_view href = url.href_;
  parts.path = href.substr(url.pathname_start_, url.search_start_ - url.pathname_start_);
  parts.opaque_path = url.has_opaque_path_;
  parts.query = url.query();
  parts.fragment = url.fragment();
  return parts;
}

UrlParser::Simple UrlParser::parse_simple(std::string_view in, const ParsedUrl* base,
                                          ParsedUrl& result) {
  // Nothing to trim at either end, and offsets well within 32 bits.
  const std::size_t n = in.size();
  if (n == 0 || n > UINT32_MAX / 4 || static_cast<unsigned char>(in.front()) <= 0x20 ||
      static_cast<unsigned char>(in.back()) <= 0x20) {
    return Simple::NOT_SIMPLE;
  }
  char scheme[8];
  int default_port = 0;
  bool scheme_lowered = false;
  std::size_t scheme_length = simple_scheme(in, scheme, default_port, scheme_lowered);
  std::size_t authority_start = scheme_length + 3;
  // The href is the input with its scheme and host lower-cased, unless a component changes.
  bool verbatim = true;
  if (scheme_length == 0) {
    if (base == nullptr || !simple_base(*base)) return Simple::NOT_SIMPLE;
    if (n < 3 || in[0] != '/' || in[1] != '/') {
      return parse_simple_relative(in, *base, result) ? Simple::PARSED : Simple::NOT_SIMPLE;
    }
    // "//host/path" takes the base's scheme.
    scheme_length = base->scheme_end_;
    std::memcpy(scheme, base->href_.data(), scheme_length);
    default_port = special_port(std::string_view(scheme, scheme_length));
    authority_start = 2;
    verbatim = false;
  }
  if (in[authority_start] == '/' || in[authority_start] == '\\') return Simple::NOT_SIMPLE;
  thread_local std::string scratch;

  const auto ends_authority = [](char c) { return c == '/' || c == '?' || c == '#' || c == '\\'; };
  bool upper = false;  // in the run of host bytes

  // User name and password, up to an '@' in the authority, which ends at the first '/', '?',
  // '#' or '\\'; no more than one '@'.
  std::string_view username, password;
  std::size_t host_start = authority_start;
  std::size_t i = host_run_end(in, host_start, upper);
  std::size_t limit = i;
  std::size_t at = std::string_view::npos;
  for (std::uint8_t unused = 0;; ++limit) {
    limit = run_end(in, limit, AUTHORITY_END, unused);
    if (limit == n || in[limit] != '@') break;
    if (at != std::string_view::npos) return Simple::NOT_SIMPLE;
    at = limit;
  }
  if (at != std::string_view::npos) {
    const auto userinfo = in.substr(authority_start, at - authority_start);
    const auto colon = userinfo.find(':');
    username = userinfo.substr(0, colon);
    if (colon != std::string_view::npos) password = userinfo.substr(colon + 1);
    // "user:@" and "@" lose their ':' and '@'.
    verbatim =
        verbatim && (!password.empty() || (!username.empty() && colon == std::string_view::npos));
    for (const std::string_view part : {username, password}) {
      for (const char c : part) {
        if ((byte_class(c) & USERINFO_STOP) != 0) return Simple::NOT_SIMPLE;
      }
    }
    host_start = at + 1;
    upper = false;
    i = host_run_end(in, host_start, upper);
  }

  // The host: ASCII letters, digits, '-', '.' and '_' are only lower-cased; an address, "xn--"
  // labels and any other byte go through the host parser.
  bool host_parser = false;
  std::size_t host_end = i;
  if (i < n && in[i] == '[' && i == host_start) {
    const auto close = in.find(']', i);
    if (close == std::string_view::npos || close >= limit) return Simple::NOT_SIMPLE;
    host_end = close + 1;
    host_parser = true;
  } else if (i < n && !ends_authority(in[i]) && in[i] != ':') {
    for (; host_end < n && !ends_authority(in[host_end]) && in[host_end] != ':'; ++host_end) {
      if (in[host_end] == '@' || in[host_end] == '[' || in[host_end] == ']')
        return Simple::NOT_SIMPLE;
    }
    host_parser = true;
  }
  if (host_end == host_start) return Simple::NOT_SIMPLE;
  std::string_view host = in.substr(host_start, host_end - host_start);
  if (!host_parser) {
    // A last label (past one trailing dot) that begins with a digit makes an IPv4 address or a
    // failure.
    std::size_t last = host_end;
    if (in[last - 1] == '.') --last;
    const auto* dot =
        static_cast<const char*>(memrchr(in.data() + host_start, '.', last - host_start));
    const std::size_t first =
        dot == nullptr ? host_start : static_cast<std::size_t>(dot - in.data()) + 1;
    if (first < last && is_digit(in[first])) {
      host_parser = !is_canonical_ipv4(host);
    } else if (host.find("--") != std::string_view::npos) {
      for (std::size_t label = host_start; label + 4 <= host_end && !host_parser;) {
        host_parser = (in[label] | 0x20) == 'x' && (in[label + 1] | 0x20) == 'n' &&
                      in[label + 2] == '-' && in[label + 3] == '-';
        const auto next = host.find('.', label - host_start);
        if (next == std::string_view::npos) break;
        label = host_start + next + 1;
      }
    }
  }
  // The port, without leading zeros and without the scheme's default.
  int port = -1;
  std::size_t authority_end = host_end;
  if (authority_end < n && in[authority_end] == ':') {
    const std::size_t digits = ++authority_end;
    std::uint32_t value = 0;
    for (; authority_end < n && !ends_authority(in[authority_end]); ++authority_end) {
      if (!is_digit(in[authority_end])) return Simple::NOT_SIMPLE;
      value = value * 10 + static_cast<std::uint32_t>(in[authority_end] - '0');
      if (value > 65535) return Simple::NOT_SIMPLE;
    }
    if (authority_end > digits && static_cast<int>(value) != default_port) {
      port = static_cast<int>(value);
    }
    verbatim = verbatim && port >= 0 && in[digits] != '0';
  }
  if (authority_end < n && (!ends_authority(in[authority_end]) || in[authority_end] == '\\')) {
    return Simple::NOT_SIMPLE;
  }

  // The path starts with its '/'; the empty one becomes "/".
  Tail tail;
  if (!scan_tail(in, authority_end, tail)) return Simple::NOT_SIMPLE;
  // The host parser last, once nothing else can send the input to the full parser.
  if ((tail.non_ascii || (host_parser && !is_ascii(host))) && replace_invalid_utf8(in, scratch)) {
    return Simple::NOT_SIMPLE;
  }
  if (host_parser) {
    scratch.clear();
    if (!parse_host(host, false, scratch)) {
      // The host is what the full parser gives the host parser, unless it holds a tab or
      // newline, which that one removes first.
      return contains_any(host, '\t', '\n', '\r') ? Simple::NOT_SIMPLE : Simple::INVALID_HOST;
    }
    verbatim = verbatim && scratch == host;
    host = scratch;
    upper = false;
  }
  const bool empty_path = tail.path.empty();
  verbatim = verbatim && !empty_path && !tail.encodes();

  result.port_ = port;
  result.has_host_ = true;
  result.has_search_ = tail.query.has_value();
  result.has_hash_ = tail.fragment.has_value();
  result.has_opaque_path_ = false;
  if (verbatim) {
    result.href_.assign(in);
    char* const href = result.href_.data();
    if (scheme_lowered) std::memcpy(href, scheme, scheme_length);
    if (upper) {
      for (std::size_t k = host_start; k < host_end; ++k) href[k] = to_lower(href[k]);
    }
    result.scheme_end_ = static_cast<std::uint32_t>(scheme_length);
    result.username_end_ = static_cast<std::uint32_t>(authority_start + username.size());
    result.host_start_ = static_cast<std::uint32_t>(host_start);
    result.host_end_ = static_cast<std::uint32_t>(host_end);
    result.pathname_start_ = static_cast<std::uint32_t>(authority_end);
    result.search_start_ = static_cast<std::uint32_t>(authority_end + tail.path.size());
    result.hash_start_ = static_cast<std::uint32_t>(tail.hash);
    return Simple::PARSED;
  }

  const bool credentials = !username.empty() || !password.empty();
  char port_digits[5];
  std::size_t port_length = 0;
  if (port >= 0) {
    for (unsigned value = port; value != 0 || port_length == 0; value /= 10) {
      port_digits[4 - port_length++] = static_cast<char>('0' + value % 10);
    }
  }
  std::size_t size = scheme_length + 3 + host.size() + tail.size() + (empty_path ? 1 : 0);
  if (credentials) size += username.size() + (password.empty() ? 0 : 1 + password.size()) + 1;
  if (port >= 0) size += 1 + port_length;

  // Written in one pass into a buffer of the final size.
  result.href_.resize_and_overwrite(size, [&](char* const begin, std::size_t) {
    Writer w{begin, begin};
    w.put(std::string_view(scheme, scheme_length));
    result.scheme_end_ = w.offset();
    w.put("://");
    w.put(username);
    result.username_end_ = w.offset();
    if (!password.empty()) {
      *w.out++ = ':';
      w.put(password);
    }
    if (credentials) *w.out++ = '@';
    result.host_start_ = w.offset();
    if (upper) {
      for (const char c : host) *w.out++ = to_lower(static_cast<unsigned char>(c));
    } else {
      w.put(host);
    }
    result.host_end_ = w.offset();
    if (port >= 0) {
      *w.out++ = ':';
      w.put(std::string_view(port_digits + 5 - port_length, port_length));
    }
    result.pathname_start_ = w.offset();
    if (empty_path) {
      *w.out++ = '/';
    } else {
      w.put_encoded(tail.path, tail.path_growth, EncodeSet::PATH);
    }
    w.put_query_and_fragment(tail, result.search_start_, result.hash_start_);
    return static_cast<std::size_t>(w.out - begin);
  });
  return Simple::PARSED;
}

bool UrlParser::parse_simple_relative(std::string_view in, const ParsedUrl& base,
                                      ParsedUrl& result) {
  if (in.starts_with("//")) return false;
  const std::string_view href = base.href_;
  // What is kept of the base: up to its path, its query or its fragment.
  enum { PATH, QUERY, FRAGMENT } replaced = PATH;
  std::size_t keep = base.pathname_start_;
  std::string_view directory;  // of the base's path, for a path relative to it
  std::size_t start = 0;       // where the input's path begins
  if (in[0] == '#') {
    replaced = FRAGMENT;
    keep = base.hash_start_;
  } else if (in[0] == '?') {
    replaced = QUERY;
    keep = base.search_start_;
  } else if (in[0] != '/') {
    if (in[0] == '\\') return false;
    // A scheme makes it no relative reference.
    if (is_alpha(static_cast<unsigned char>(in[0]))) {
      std::size_t i = 1;
      while (i < in.size() && is_scheme_char(static_cast<unsigned char>(in[i]))) ++i;
      if (i < in.size() && in[i] == ':') return false;
    }
    const std::string_view base_path =
        href.substr(base.pathname_start_, base.search_start_ - base.pathname_start_);
    directory = base_path.substr(0, base_path.rfind('/') + 1);
    // Leading "./" stay where they are, "../" go up one segment.
    for (;;) {
      if (in.substr(start).starts_with("./")) {
        start += 2;
      } else if (in.substr(start).starts_with("../")) {
        start += 3;
        if (directory.size() > 1) {
          directory = directory.substr(0, directory.rfind('/', directory.size() - 2) + 1);
        }
      } else {
        break;
      }
    }
  }

  Tail tail;
  if (!scan_tail(in, start, tail)) return false;
  thread_local std::string scratch;
  if (tail.non_ascii && replace_invalid_utf8(in, scratch)) return false;

  const std::size_t size = keep + directory.size() + tail.size();
  if (size > UINT32_MAX / 2) return false;
  result.href_.resize_and_overwrite(size, [&](char* const begin, std::size_t) {
    Writer w{begin, begin};
    w.put(href.substr(0, keep));
    w.put(directory);
    w.put_encoded(tail.path, tail.path_growth, EncodeSet::PATH);
    std::uint32_t search_start = 0;
    w.put_query_and_fragment(tail, search_start, result.hash_start_);
    result.search_start_ = replaced == PATH ? search_start : base.search_start_;
    return static_cast<std::size_t>(w.out - begin);
  });
  result.scheme_end_ = base.scheme_end_;
  result.username_end_ = base.username_end_;
  result.host_start_ = base.host_start_;
  result.host_end_ = base.host_end_;
  result.pathname_start_ = base.pathname_start_;
  result.port_ = base.port_;
  result.has_host_ = true;
  result.has_search_ = replaced == FRAGMENT ? base.has_search_ : tail.query.has_value();
  result.has_hash_ = tail.fragment.has_value();
  result.has_opaque_path_ = false;
  return true;
}

}  // namespace albumeer::url

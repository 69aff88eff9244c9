/*
 * Parses a URL host and appends its serialized form. parse_host sends bracketed text to the IPv6
 * parser and opaque hosts to a forbidden-code-point check followed by C0-control percent-encoding.
 * Every other host takes the domain path: one pass lower-cases ASCII while a per-byte table
 * collects flags, and only '%' or non-ASCII bytes trigger percent-decoding and domain_to_ascii. A
 * domain whose last label looks numeric is then parsed as IPv4 and replaced by its dotted-decimal
 * form. The lookup tables are built at compile time from forbidden_host and hex_value.
 */
#include "url/host_parser.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "url/idna.h"
#include "url/percent_encode.h"

namespace albumeer::url {
namespace {

// These are the forbidden host code points; FORBIDDEN marks every one of them as a forbidden
// domain code point too.
constexpr bool forbidden_host(int c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Bit 1: forbidden host code point; bit 2: forbidden domain code point.
constexpr std::array<std::uint8_t, 256> FORBIDDEN = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const bool host = forbidden_host(c);
    // Domains additionally forbid C0 controls, '%' and DEL, so '%' gets only bit value 2 while '@'
    // gets 3.
    const bool domain = host || c < 0x20 || c == '%' || c == 0x7F;
    table[c] = static_cast<std::uint8_t>((host ? 1 : 0) | (domain ? 2 : 0));
  }
  return table;
}();

bool is_forbidden_host_code_point(unsigned char c) { return (FORBIDDEN[c] & 1) != 0; }

// Per byte of a domain: a forbidden domain code point, or a byte ('%', non-ASCII) that sends the
// domain through percent-decoding and domain-to-ASCII.
constexpr unsigned char FORBIDDEN_IN_DOMAIN = 1, NEEDS_DECODING = 2;
constexpr std::array<std::uint8_t, 256> DOMAIN_BYTE = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    // '%' and bytes 0x80..0xFF are flagged for decoding rather than as forbidden, because decoding
    // or IDNA mapping can still turn them into a valid domain; parse_host checks the decoded
    // result again.
    const bool decode = c == '%' || c >= 0x80;
    const bool forbidden = !decode && (FORBIDDEN[c] & 2) != 0;
    table[c] = static_cast<std::uint8_t>((forbidden ? FORBIDDEN_IN_DOMAIN : 0) |
                                         (decode ? NEEDS_DECODING : 0));
  }
  return table;
}();

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An IPv4 number part; values beyond 2^32 are clamped (they fail later anyway).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part fails, so "1..2" is not an IPv4 address.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // "0x" switches to hex (a bare "0x" leaves no digits and yields 0), and a leading '0' switches
  // to octal: "010" is 8, "08" fails, and "0" alone stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = -1;
    if (radix == 16) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && c - '0' < radix) {
      digit = c - '0';
    }
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Clamping keeps value * radix from overflowing on long digit strings, and the clamped value
    // still fails the range check in parse_ipv4.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

// Decides whether a domain must be parsed as IPv4. One trailing dot is dropped, and the last label
// counts if it is all decimal digits or "0x" followed only by hex digits: "example.com" gives
// false, while "1.2.3.4." and "a.0x1F" give true.
bool ends_in_a_number(std::string_view input) {
  if (input.empty()) return false;
  if (input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) return false;
  }
  const auto dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2)) {
      if (hex_value(c) < 0) return false;
    }
    return true;
  }
  return false;
}

void append_decimal(std::string& out, std::uint32_t value) {
  // Ten digits hold any 32-bit value; digits come out least significant first and are pushed in
  // reverse.
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out.push_back(digits[--count]);
}

// Parses "192.168.1" into the parts 192, 168 and 1. The last part may take up to 16 bits here, and
// the address is 192<<24 + 168<<16 + 1.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const auto dot = input.find('.', start);
    const auto part = input.substr(start, dot == std::string_view::npos ? input.npos : dot - start);
    // A fifth part makes the host fail.
    if (count == 4) return std::nullopt;
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last part fills every byte the earlier parts leave free: with one part it may reach
  // 2^32-1, with four parts only 255.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_decimal(out, (address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
}

// Hex digit values; -1 for other bytes.
constexpr std::array<std::int8_t, 256> HEX_VALUE = [] {
  std::array<std::int8_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = static_cast<std::int8_t>(hex_value(static_cast<char>(c)));
  return table;
}();

// Parses the text between the brackets into eight 16-bit pieces and appends the canonical
// bracketed form; on any syntax error it returns false before writing to `out`.
bool parse_ipv6(std::string_view input, std::string& out) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  const std::size_t n = input.size();
  const auto hex = [&](std::size_t i) { return HEX_VALUE[static_cast<unsigned char>(input[i])]; };
  // A leading ':' is allowed only as "::"; compress records the piece index where the zero run
  // will be inserted.
  if (n > 0 && input[0] == ':') {
    if (n < 2 || input[1] != ':') return false;
    pointer = 2;
    compress = ++piece_index;
  }
  while (pointer < n) {
    if (piece_index == 8) return false;
    if (input[pointer] == ':') {
      // A ':' here follows a separator colon, so it is a second "::", which fails.
      if (compress != -1) return false;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && pointer < n && hex(pointer) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex(pointer));
      ++pointer;
      ++length;
    }
    // A '.' after hex digits starts an embedded IPv4 tail: the pointer rewinds to reread those
    // digits as decimal, and the tail must fit into the last two pieces.
    if (pointer < n && input[pointer] == '.') {
      if (length == 0) return false;
      pointer -= static_cast<std::size_t>(length);
      if (piece_index > 6) return false;
      int numbers_seen = 0;
      while (pointer < n) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (input[pointer] == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return false;
          }
        }
        if (pointer >= n || !is_ascii_digit(input[pointer])) return false;
        while (pointer < n && is_ascii_digit(input[pointer])) {
          const int number = input[pointer] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return false;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return false;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return false;
      break;
    }
    if (pointer < n && input[pointer] == ':') {
      ++pointer;
      // A single trailing ':' fails.
      if (pointer >= n) return false;
    } else if (pointer < n) {
      return false;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Pieces written after the compression point move to the end. For "1::2" the pieces are [1,2]
  // with compress 1, and one swap moves the 2 to index 7, leaving zeros in 1..6.
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return false;
  }

  // The first longest run of two or more zero pieces is compressed.
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  char text[44];  // "[", 8 pieces of 4 digits, 7 ':', "]", and room to write 4 digits of the last
  char* end = text;
  *end++ = '[';
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      *end++ = ':';
      // A run that starts at piece 0 writes "::" here; a run in the middle or at the end gets its
      // first ':' from the previous piece's separator.
      if (i == 0) *end++ = ':';
      i += best_length - 1;
      continue;
    }
    // Four digits from the first that is not a leading zero; the pointer moves past those.
    const unsigned piece = address[i];
    const int digits = piece == 0 ? 1 : (std::bit_width(piece) + 3) / 4;
    // The shift puts the first significant digit in the top nibble. All four nibbles are written,
    // but end advances only by `digits`: 0x00ab gives 2 digits, aligned 0xab00 and the text "ab".
    const unsigned aligned = piece << (4 * (4 - digits));
    end[0] = HEX[(aligned >> 12) & 0xF];
    end[1] = HEX[(aligned >> 8) & 0xF];
    end[2] = HEX[(aligned >> 4) & 0xF];
    end[3] = HEX[aligned & 0xF];
    end += digits;
    if (i != 7) *end++ = ':';
  }
  *end++ = ']';
  out.append(text, static_cast<std::size_t>(end - text));
  return true;
}

// Opaque hosts are neither lower-cased nor decoded: any forbidden host code point fails, and the
// rest is appended with C0-control percent-encoding.
bool parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return false;
  }
  append_encoded(out, input, EncodeSet::C0_CONTROL);
  return true;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool parse_host(std::string_view input, bool is_opaque, std::string& out) {
  // A lone "[" or a missing "]" fails.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    return parse_ipv6(input.substr(1, input.size() - 2), out);
  }
  if (is_opaque) return parse_opaque_host(input, out);

  // start marks where this host begins in `out`; the checks below look only at the bytes after it,
  // so earlier content of `out` is kept.
  const std::size_t start = out.size();
  // The usual host is ASCII without '%': one pass lower-cases it and checks its code points.
  out.resize(start + input.size());
  unsigned char flags = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    out[start + i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // flags ORs together the DOMAIN_BYTE bits of every byte, so one test after the loop shows
    // whether any byte was forbidden or needs decoding.
    flags |= DOMAIN_BYTE[c];
  }
  // Slow path: the fast-path copy is dropped, and percent-decoding runs only if '%' appears; a
  // non-ASCII result goes through domain_to_ascii, which appends its own output.
  if ((flags & NEEDS_DECODING) != 0) {
    out.resize(start);
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
      // The buffer is reused by later calls on the same thread, and `domain` views it, so it must
      // stay unchanged until the domain has been appended.
      thread_local std::string decoded;
      decoded.clear();
      append_percent_decoded(decoded, input);
      domain = decoded;
    }
    if (!is_ascii(domain)) {
      if (!domain_to_ascii(domain, out)) return false;
    } else {
      // An ASCII domain is only lower-cased, "xn--" labels included.
      out.append(domain);
      for (std::size_t i = start; i < out.size(); ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
      }
    }
    // Decoding can bring back '%', which is forbidden now.
    for (std::size_t i = start; i < out.size(); ++i) {
      if ((FORBIDDEN[static_cast<unsigned char>(out[i])] & 2) != 0) return false;
    }
    // The input's flags no longer apply once the decoded output has been checked byte by byte.
    flags = 0;
  }
  // An empty host fails, as does any forbidden byte found on the fast path.
  if (out.size() == start || (flags & FORBIDDEN_IN_DOMAIN) != 0) return false;
  const std::string_view ascii_domain(out.data() + start, out.size() - start);
  if (ends_in_a_number(ascii_domain)) {
    const auto address = parse_ipv4(ascii_domain);
    if (!address) return false;
    out.resize(start);
    append_ipv4(out, *address);
  }
  return true;
}

}  // namespace albumeer::url

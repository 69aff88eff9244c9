#pragma once

#include <string_view>

namespace albumeer::url {

bool is_ascii(std::u32string_view label);
bool starts_with_ace_prefix(std::u32string_view label);

// The validity criteria for a label, except the Bidi rule, which needs the whole domain.
bool label_valid(std::u32string_view label);

// The same for a label decoded from "xn--" Punycode, which must also be in NFC, hold some
// non-ASCII code point and not begin with "xn--" again.
bool decoded_label_valid(std::u32string_view label);

// Bidi_Class R, AL or AN: one such code point makes a domain a Bidi domain name.
bool is_right_to_left(char32_t cp);

// RFC 5892 appendix A (ContextJ) for the joiners in one label.
bool joiners_allowed(std::u32string_view label);

// RFC 5893 section 2, for one label of a Bidi domain name; an empty label passes.
bool bidi_rule_holds(std::u32string_view label);

}  // namespace albumeer::url

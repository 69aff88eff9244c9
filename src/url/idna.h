#pragma once

#include <string>
#include <string_view>

namespace albumeer::url {

// UTS #46 ToASCII of a UTF-8 domain (nontransitional, CheckBidi and CheckJoiners on, hyphen and
// DNS length checks off, STD3 rules off, invalid Punycode an error). Appends the result to
// `out`; false on failure, including an empty result.
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace albumeer::url

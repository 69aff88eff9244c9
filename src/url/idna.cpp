#include "url/idna.h"

#include <unicode/uidna.h>

#include <cstdint>

namespace albumeer::url {
namespace {

// Errors that the hyphen and DNS length checks would report; both checks are off.
constexpr std::uint32_t IGNORED_ERRORS =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Opened once; ICU allows concurrent use of a UIDNA object after it is opened.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna = uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return false;
  char stack_buffer[256];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<std::int32_t>(domain.size());
  std::int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, stack_buffer,
                                                sizeof stack_buffer, &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    std::string heap(static_cast<std::size_t>(written), '\0');
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    written =
        uidna_nameToASCII_UTF8(idna, domain.data(), length, heap.data(), written, &info, &status);
    if (U_FAILURE(status) || (info.errors & ~IGNORED_ERRORS) != 0) return false;
    out.append(heap.data(), static_cast<std::size_t>(written));
    return written > 0;
  }
  if (U_FAILURE(status) || (info.errors & ~IGNORED_ERRORS) != 0) return false;
  out.append(stack_buffer, static_cast<std::size_t>(written));
  return written > 0;
}

}  // namespace albumeer::url

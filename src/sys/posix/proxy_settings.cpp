/*
 * Reports that this platform keeps no per-user proxy settings store.
 */
#include "sys/proxy_settings.h"

namespace albumeer::sys {

std::optional<InternetProxySettings> internet_proxy_settings() { return std::nullopt; }

}  // namespace albumeer::sys

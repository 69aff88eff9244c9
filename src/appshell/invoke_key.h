#pragma once

#include <string>

namespace albumeer::appshell {

// 128 random bits in lower-case hex; a new key for every process.
std::string new_invoke_key();

}  // namespace albumeer::appshell

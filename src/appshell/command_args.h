#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "appshell/command_call.h"

namespace albumeer::appshell {

// Takes the text argument `key` of `command`, or gives the bridge's argument error text:
// "invalid args `KEY` for command `COMMAND`: REASON".
std::expected<std::string, std::string> read_command_arg(const CommandCall& call,
                                                         std::string_view command,
                                                         std::string_view key);

// The same rule on the arguments alone.
std::expected<std::string, std::string> read_command_arg(const CommandArgs& args,
                                                         std::string_view command,
                                                         std::string_view key);

// "null", "boolean `true`", "integer `-5`", "floating point `1.5`", "sequence", "map", ...
std::string describe_json_kind(const nlohmann::json& value);

}  // namespace albumeer::appshell

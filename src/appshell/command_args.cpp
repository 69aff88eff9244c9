/*
 * Reads a required text argument from a command's arguments and words each failure in a fixed
 * format. The format names the key, the command and a reason; for a wrong type, the reason is the
 * kind of JSON value found.
 */
#include "appshell/command_args.h"

#include <charconv>
#include <string>

namespace albumeer::appshell {
namespace {

// Shortest text that reads back to the same double, with a bare exponent: 1e21, 1e-7.
std::string shortest_double(double value) {
  char buf[64];
  // On a conversion error end is replaced by buf, so the text is empty.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, ec == std::errc{} ? end : buf);
  const auto e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  std::string sign;
  // to_chars writes a signed exponent of at least two digits; "1e-07" becomes sign "-" and digits
  // "07", and a '+' is dropped.
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  // Strips leading zeros but keeps the last digit, so "07" becomes "7", giving "1e-7", and "1e+21"
  // becomes "1e21".
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return mantissa + "e" + sign + exponent;
}

}  // namespace

std::string describe_json_kind(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case T::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_float:
      return "floating point `" + shortest_double(value.get<double>()) + "`";
    case T::array:
    // Binary values are described like arrays.
    case T::binary:
      return "sequence";
    case T::object:
      return "map";
    case T::string:
      return "string";
    // Discarded values fall through to "unknown".
    case T::discarded:
      break;
  }
  return "unknown";
}

std::expected<std::string, std::string> read_command_arg(const CommandArgs& args,
                                                         std::string_view command,
                                                         std::string_view key) {
  const auto error = [&](const std::string& reason) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" +
                           std::string(command) + "`: " + reason);
  };
  // A bytes payload has no keys, so any read from it fails.
  if (std::holds_alternative<RawBytes>(args)) {
    return error("command " + std::string(command) + " expected a value for key " +
                 std::string(key) + " but the IPC call used a bytes payload");
  }
  const auto& json = std::get<nlohmann::json>(args);
  // find is only used on an object; a non-object is reported the same as a missing key.
  const auto member = json.is_object() ? json.find(key) : json.end();
  if (!json.is_object() || member == json.end()) {
    return error("command " + std::string(command) + " missing required key " + std::string(key));
  }
  if (!member->is_string()) {
    // For example an integer 5 gives "invalid type: integer `5`, expected a string".
    return error("invalid type: " + describe_json_kind(*member) + ", expected a string");
  }
  return member->get<std::string>();
}

std::expected<std::string, std::string> read_command_arg(const CommandCall& call,
                                                         std::string_view command,
                                                         std::string_view key) {
  return read_command_arg(call.args, command, key);
}

}  // namespace albumeer::appshell

// Reads arbitrary bytes as the arguments a page posted, then takes the text arguments that the
// program's commands read from it. A taken argument is the member's own text; a refusal is the
// bridge's argument error text for that key and command.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "appshell/command_args.h"
#include "appshell/page_api.h"

namespace {

using albumeer::appshell::CommandArgs;
using albumeer::appshell::RawBytes;

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void check_arg(const CommandArgs& args, std::string_view command, std::string_view key,
               std::string_view input) {
  const auto taken = albumeer::appshell::read_command_arg(args, command, key);
  if (taken) {
    const auto* json = std::get_if<nlohmann::json>(&args);
    if (json == nullptr || !json->is_object()) fail("argument taken from no object", input);
    const auto member = json->find(key);
    if (member == json->end() || !member->is_string() || member->get<std::string>() != *taken) {
      fail("taken argument is not the member's text", input);
    }
    return;
  }
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  if (taken.error().compare(0, prefix.size(), prefix) != 0) fail("unexpected error text", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The whole input as the arguments themselves, and as raw bytes.
  auto json = nlohmann::json::parse(input, nullptr, false);
  if (!json.is_discarded()) {
    const CommandArgs args = std::move(json);
    check_arg(args, "check_update", "serverUrl", input);
    check_arg(args, "install_update", "sha256", input);
  }
  check_arg(CommandArgs(RawBytes(data, data + size)), "open_gallery", "url", input);

  // The input as a posted message's `args` or `bytes` member.
  for (const auto& args :
       {albumeer::appshell::parse_page_args(input), albumeer::appshell::parse_page_bytes(input)}) {
    if (!args) continue;
    check_arg(*args, "open_gallery", "url", input);
    check_arg(*args, "check_update", "serverUrl", input);
  }
  return 0;
}

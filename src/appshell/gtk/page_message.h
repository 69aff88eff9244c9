// A page's posted message read: its head for the access rule, its arguments for the call.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <expected>
#include <string>

#include "appshell/command_call.h"

namespace albumeer::appshell::gtk {

// What the access rule needs of a posted message, read from the page's value member by
// member: the rest of the message (a payload of any size) is not touched.
struct PageMessageHead {
  std::string command;
  // Empty when the message carries no key of the given length, which no key has.
  std::string invoke_key;
};
std::expected<PageMessageHead, std::string> read_message_head(JSCValue* message,
                                                              std::size_t key_length);

// The message's arguments; main thread, like every JSC value.
std::expected<CommandArgs, std::string> read_message_args(JSCValue* message);

}  // namespace albumeer::appshell::gtk

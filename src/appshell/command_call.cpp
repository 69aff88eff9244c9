/*
 * Delivers a command's reply at most once and reads its arguments lazily, replying with the read
 * error when reading fails.
 */
#include "appshell/command_call.h"

#include <utility>

namespace albumeer::appshell {

bool ReplyRoute::send(CommandReply reply) {
  if (!sink_) return false;
  // The sink is cleared before it runs, so any later send, even from inside it, returns false.
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  sink(std::move(reply));
  return true;
}

void reply_to_page(CommandCall& call, CommandReply reply) { call.reply.send(std::move(reply)); }

bool read_call_args(CommandCall& call) {
  if (!call.read_args) return true;
  // The reader is taken out, so it runs at most once.
  auto args = std::exchange(call.read_args, nullptr)();
  if (!args) {
    reply_to_page(call, CommandReply::error(args.error()));
    return false;
  }
  call.args = std::move(*args);
  return true;
}

}  // namespace albumeer::appshell

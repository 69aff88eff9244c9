#include "appshell/command_call.h"

namespace albumeer::appshell {

bool ReplyRoute::send(CommandReply reply) {
  if (!sink_) return false;
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  sink(std::move(reply));
  return true;
}

void reply_to_page(CommandCall& call, CommandReply reply) { call.reply.send(std::move(reply)); }

}  // namespace albumeer::appshell

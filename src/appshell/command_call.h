#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace albumeer::appshell {

class AppShell;

// A body that was not JSON reaches the command as raw bytes.
using RawBytes = std::vector<std::uint8_t>;
using CommandArgs = std::variant<nlohmann::json, RawBytes>;

// Who made the call, as the bridge saw it.
struct CallerIdentity {
  std::string page_url;
  std::string window_label;
  std::string webview_label;
};

// A command's one answer. Success carries a JSON text; an error carries the plain error
// text, which the page receives as a string.
struct CommandReply {
  enum class Kind { success, error };
  Kind kind = Kind::success;
  std::string body;

  static CommandReply success(std::string json_text) {
    return {Kind::success, std::move(json_text)};
  }
  static CommandReply error(std::string text) { return {Kind::error, std::move(text)}; }
};

// The way back to the calling page. It takes exactly one reply; later ones are dropped.
class ReplyRoute {
 public:
  using Sink = std::move_only_function<void(CommandReply)>;

  ReplyRoute() = default;
  explicit ReplyRoute(Sink sink) : sink_(std::move(sink)) {}

  // Hands the reply on and empties the route. False when it was used or never set.
  bool send(CommandReply reply);
  bool used() const { return !sink_; }

 private:
  Sink sink_;
};

// Reads a call's arguments out of the page's message. A page's payload can be huge, so the
// bridge reads them only for a call that the access rule lets through. Gives the rejection
// text when they cannot be read.
using ArgsReader = std::move_only_function<std::expected<CommandArgs, std::string>()>;

// One call of a command by a page. Owned by one holder at a time: the bridge, then the task
// that runs the command. Dropping it unanswered leaves the page's call pending.
struct CommandCall {
  std::string command;
  CommandArgs args;
  CallerIdentity caller;
  std::string invoke_key;
  std::shared_ptr<AppShell> app;
  ReplyRoute reply;
  // Unset: `args` are already there.
  ArgsReader read_args;
};

// Fills `call.args` through `call.read_args` (once). On a read error the call is rejected
// with its text and the result is false.
bool read_call_args(CommandCall& call);

// Settles the calling page's call once. The route decides how the reply reaches the page
// (the shell posts it to the event loop); a second reply is dropped.
void reply_to_page(CommandCall& call, CommandReply reply);

}  // namespace albumeer::appshell

#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appshell/command_call.h"
#include "context/access_checker.h"

namespace albumeer::context {

// The shell's channel-data command; it passes without a permission check.
inline constexpr char CHANNEL_FETCH_COMMAND[] = "plugin:channel|fetch";
inline constexpr char COMMAND_PREFIX[] = "plugin:";

// Rejection texts.
std::string err_command_not_allowed(std::string_view identifier);
std::string err_command_not_found(std::string_view name);
std::string err_group_not_found(std::string_view group);

enum class GroupOutcome { handled, group_not_found, command_not_found };

struct CommandRoutes {
  // The program's dispatch_command: true when it took the call over (it may then move out of
  // `call`); false leaves `call` as it was.
  std::function<bool(appshell::CommandCall& call)> dispatch;
  // A built-in group: `call.command` already holds the bare command; `handled` when the group
  // took the call (and replies to it itself). Unset: no built-in group exists.
  std::function<GroupOutcome(std::string_view group, appshell::CommandCall& call)> route_group;
};

// The shell's lock around its access checker, held for one look-up at a time.
class GuardedAccessChecker {
 public:
  explicit GuardedAccessChecker(AccessChecker checker) : checker_(std::move(checker)) {}

  struct Lookup {
    std::optional<std::vector<PermissionGrant>> grants;
    bool has_app_manifest = false;
  };

  Lookup lookup(std::string_view identifier, std::string_view window_label,
                std::string_view webview_label, const CallerOrigin& caller) const;

 private:
  mutable std::mutex mutex_;
  AccessChecker checker_;
};

// The access rule for one call from a page: caller kind, invoke key, look-up, prefix split,
// permission check, then the arguments are read (only now) and the call is routed to a
// built-in group or to `routes.dispatch`. Rejections go back through reply_to_page; a call
// with a wrong invoke key is dropped without a reply.
void handle_command_call(appshell::CommandCall call, const GuardedAccessChecker& checker,
                         std::string_view invoke_key, const CommandRoutes& routes);

}  // namespace albumeer::context

/*
 * Decides whether a command call from a page may run, then routes it. handle_command_call
 * classifies the caller as local or remote and drops calls with a wrong invoke key. It asks the
 * GuardedAccessChecker for the matching grants and the manifest flag, and splits a "plugin:"
 * identifier into group and command. A call that needs a check but has no grant gets an error
 * reply; the rest go to routes.route_group when prefixed, else to routes.dispatch.
 */
#include "context/access_rule.h"

#include "sys/diagnostic_log.h"

namespace albumeer::context {

std::string err_command_not_allowed(std::string_view identifier) {
  return "Command " + std::string(identifier) + " not allowed by ACL";
}
std::string err_command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}
std::string err_group_not_found(std::string_view group) {
  return "plugin " + std::string(group) + " not found";
}

// Both fields come from one hold of the lock, so the grants and the manifest flag describe the
// same checker state.
GuardedAccessChecker::Lookup GuardedAccessChecker::lookup(std::string_view identifier,
                                                          std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const CallerOrigin& caller) const {
  std::lock_guard lock(mutex_);
  return Lookup{check_command_access(checker_, identifier, window_label, webview_label, caller),
                checker_.table.has_app_manifest};
}

namespace {

struct PrefixedName {
  std::string group;
  std::string command;
};

// Example: "plugin:window|close" gives group "window" and command "close"; "plugin:dialog" gives
// group "dialog" and an empty command; anything after a second '|' is dropped, so "plugin:a|b|c"
// gives command "b". Names without the prefix give none.
std::optional<PrefixedName> split_prefixed(std::string_view identifier) {
  const std::string_view prefix = COMMAND_PREFIX;
  if (identifier.size() < prefix.size() || !identifier.starts_with(prefix)) return std::nullopt;
  std::string_view rest = identifier.substr(prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return PrefixedName{std::string(rest), {}};
  std::string_view command = rest.substr(bar + 1);
  command = command.substr(0, command.find('|'));
  return PrefixedName{std::string(rest.substr(0, bar)), std::string(command)};
}

}  // namespace

void handle_command_call(appshell::CommandCall call, const GuardedAccessChecker& checker,
                         std::string_view invoke_key, const CommandRoutes& routes) {
  const CallerOrigin caller = is_local_page(call.caller.page_url)
                                  ? CallerOrigin{OriginKind::local, {}}
                                  : CallerOrigin{OriginKind::remote, call.caller.page_url};

  // Checked before the look-up, so a dropped call never takes the checker's lock.
  if (call.invoke_key != invoke_key) {
    sys::log_warning("dropped a command call that carried a wrong invoke key");
    return;
  }

  const std::string identifier = call.command;
  const GuardedAccessChecker::Lookup lookup =
      checker.lookup(identifier, call.caller.window_label, call.caller.webview_label, caller);

  const std::optional<PrefixedName> prefixed = split_prefixed(identifier);

  // Example: an unprefixed command from a local page with no app manifest skips the check, while
  // CHANNEL_FETCH_COMMAND is never checked even though it carries the prefix.
  const bool check_needed =
      (prefixed.has_value() || caller.kind == OriginKind::remote || lookup.has_app_manifest) &&
      identifier != CHANNEL_FETCH_COMMAND;
  if (check_needed && !lookup.grants) {
    appshell::reply_to_page(call,
                            appshell::CommandReply::error(err_command_not_allowed(identifier)));
    return;
  }

  if (prefixed) {
    // The group sees only the bare command; on handled the group has replied itself, so nothing is
    // sent here.
    call.command = prefixed->command;
    const GroupOutcome outcome = routes.route_group ? routes.route_group(prefixed->group, call)
                                                    : GroupOutcome::group_not_found;
    if (outcome == GroupOutcome::group_not_found) {
      appshell::reply_to_page(call,
                              appshell::CommandReply::error(err_group_not_found(prefixed->group)));
    } else if (outcome == GroupOutcome::command_not_found) {
      appshell::reply_to_page(
          call, appshell::CommandReply::error(err_command_not_found(prefixed->command)));
    }
    return;
  }

  if (!routes.dispatch || !routes.dispatch(call)) {
    appshell::reply_to_page(call, appshell::CommandReply::error(err_command_not_found(identifier)));
  }
}

}  // namespace albumeer::context

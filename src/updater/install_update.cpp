/*
 * Runs the "install_update" command. It reads "url" and "sha256" from the call, downloads the
 * installer while hashing it, compares the digests and hands the bytes over. The first failing
 * step's text becomes the error reply; success replies JSON null.
 */
#include "updater/install_update.h"

#include "appshell/command_args.h"
#include "updater/hand_over.h"
#include "updater/installer_digest.h"
#include "updater/installer_download.h"

namespace albumeer::updater {
namespace {

std::expected<void, std::string> run_install(appshell::CommandCall& call,
                                             const UpdaterOptions& options) {
  auto url = appshell::read_command_arg(call, "install_update", "url");
  if (!url) return std::unexpected(url.error());
  auto sha256 = appshell::read_command_arg(call, "install_update", "sha256");
  if (!sha256) return std::unexpected(sha256.error());
  auto installer = download_installer(*url, options);
  if (!installer) return std::unexpected(installer.error());
  // The digest is compared before anything is written to disk. A mismatch returns that error text
  // unchanged.
  if (auto verified = check_installer_digest(installer->sha256, *sha256); !verified) {
    return verified;
  }
  return hand_over_installer(call.app, installer->bytes);
}

}  // namespace

void install_update_with(appshell::CommandCall& call, const UpdaterOptions& options) {
  auto outcome = run_install(call, options);
  // Success replies null even though the application has already been asked to exit.
  appshell::reply_to_page(call, outcome
                                    ? appshell::CommandReply::success("null")
                                    : appshell::CommandReply::error(std::move(outcome.error())));
}

void install_update(appshell::CommandCall& call) { install_update_with(call, UpdaterOptions{}); }

}  // namespace albumeer::updater

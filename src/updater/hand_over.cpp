/*
 * Hands a verified installer over to a command script that outlives the application.
 * hand_over_installer builds the script for the installer path in the cache folder and confirms
 * with the script reader that the interpreter would run it as written. It then creates and locks
 * the folder, clears old files, and writes the installer before the script. Finally it starts the
 * interpreter with the lock passed on and asks the application to exit. Once clearing has begun,
 * any failure removes both files.
 */
#include "updater/hand_over.h"

#include <vector>

#include "context/app_context.h"
#include "context/app_paths.h"
#include "script_host/script_reader.h"
#include "sys/file_write.h"
#include "sys/folder_lock.h"
#include "sys/known_folders.h"
#include "sys/process.h"

namespace albumeer::updater {
namespace {

constexpr int SCRIPT_WAIT_SECONDS = 2;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whether the command interpreter would do exactly what the script is written for.
bool runs_as_written(std::string_view script, const std::string& installer_path) {
  using namespace script_host;
  const auto steps = read_script(script);
  // The script must read back as exactly one two-second wait and one start of this installer path
  // with "/S". A path that the reader splits or alters gives another step list and fails.
  return steps &&
         *steps == std::vector<Step>{Wait{SCRIPT_WAIT_SECONDS}, Start{installer_path, {"/S"}}};
}

std::unexpected<std::string> failure(const sys::IoError& error) {
  return std::unexpected(sys::io_error_text(error));
}

}  // namespace

std::string build_update_script(std::string_view installer_path) {
  // The "timeout /t 2" here must match SCRIPT_WAIT_SECONDS; if they differ, runs_as_written
  // refuses every hand-over.
  std::string script = "@echo off\r\ntimeout /t 2 /nobreak >nul\r\nstart \"\" \"";
  script += installer_path;
  script += "\" /S\r\n";
  return script;
}

std::expected<void, std::string> hand_over_installer(const std::shared_ptr<appshell::AppShell>& app,
                                                     std::span<const std::uint8_t> installer) {
  const auto& identifier = app->state<context::AppContext>().config.identifier;
  auto folder = context::AppPaths::cache_directory(identifier);
  if (!folder) return std::unexpected(folder.error());
  const std::string installer_path = sys::join_path(*folder, INSTALLER_FILE_NAME);
  const std::string script_path = sys::join_path(*folder, UPDATE_SCRIPT_FILE_NAME);
  const std::string script = build_update_script(installer_path);
  if (!runs_as_written(script, installer_path)) return std::unexpected(ERR_UNSCRIPTABLE_PATH);

  if (auto made = sys::ensure_directory(*folder); !made) return failure(made.error());
  auto lock = sys::FolderLock::try_take(*folder);
  if (!lock) return failure(lock.error());
  // The lock attempt itself succeeded, but another holder has the folder, so this hand-over stops
  // before touching any file.
  if (!*lock) return std::unexpected(ERR_HAND_OVER_UNDER_WAY);

  // No script may start an earlier installer, or part of this one, meanwhile; the script,
  // which starts the installer, comes last.
  const auto remove_both = [&] {
    auto script_gone = sys::remove_file(script_path);
    auto installer_gone = sys::remove_file(installer_path);
    // Both removals are attempted; when both fail, the script's error is the one reported.
    return script_gone ? installer_gone : script_gone;
  };
  if (auto removed = remove_both(); !removed) return failure(removed.error());
  // Leftovers of interrupted earlier writes are cleared, so no partial file remains beside the new
  // ones.
  sys::remove_write_leftovers(installer_path);
  sys::remove_write_leftovers(script_path);
  const auto fail = [&](const sys::IoError& error) {
    remove_both();
    return failure(error);
  };
  if (auto written = sys::write_file(installer_path, installer, sys::FileAccess::owner_program);
      !written) {
    return fail(written.error());
  }
  if (auto written = sys::write_file(script_path, as_bytes(script), sys::FileAccess::owner_data);
      !written) {
    return fail(written.error());
  }
  // The interpreter holds the lock until it has started the installer and ended.
  auto started = sys::start_process("cmd", {"/C", script_path}, sys::CREATE_NO_WINDOW, &**lock);
  if (!started) return fail(started.error());
  // The exit is requested only after the interpreter has started, so any earlier failure leaves
  // the application running.
  app->exit(0);
  return {};
}

}  // namespace albumeer::updater

#include "updater/hand_over.h"

#include <filesystem>
#include <system_error>

#include "context/app_context.h"
#include "context/app_paths.h"
#include "sys/file_write.h"
#include "sys/known_folders.h"
#include "sys/process.h"

namespace albumeer::updater {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Line 3 of the script puts the path between quotation marks.
bool script_can_carry(std::string_view path) {
  return path.find_first_of("\"\r\n") == std::string_view::npos;
}

// Executable by whoever may read it.
std::expected<void, std::string> make_executable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto mode = fs::status(path, error).permissions();
  if (!error) {
    auto exec = fs::perms::none;
    if ((mode & fs::perms::owner_read) != fs::perms::none) exec |= fs::perms::owner_exec;
    if ((mode & fs::perms::group_read) != fs::perms::none) exec |= fs::perms::group_exec;
    if ((mode & fs::perms::others_read) != fs::perms::none) exec |= fs::perms::others_exec;
    fs::permissions(path, exec, fs::perm_options::add, error);
  }
  if (error) return std::unexpected(sys::io_error_text(sys::IoError::from_errno(error.value())));
  return {};
}

}  // namespace

std::string build_update_script(std::string_view installer_path) {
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
  if (!script_can_carry(*folder)) return std::unexpected(ERR_UNSCRIPTABLE_PATH);
  if (auto made = sys::ensure_directory(*folder); !made) {
    return std::unexpected(sys::io_error_text(made.error()));
  }
  const std::string installer_path = sys::join_path(*folder, INSTALLER_FILE_NAME);
  if (auto written = sys::write_file(installer_path, installer); !written) {
    return std::unexpected(sys::io_error_text(written.error()));
  }
  if (auto made = make_executable(installer_path); !made) return made;
  const std::string script_path = sys::join_path(*folder, UPDATE_SCRIPT_FILE_NAME);
  if (auto written = sys::write_file(script_path, as_bytes(build_update_script(installer_path)));
      !written) {
    return std::unexpected(sys::io_error_text(written.error()));
  }
  auto started = sys::start_process("cmd", {"/C", script_path}, sys::CREATE_NO_WINDOW);
  if (!started) return std::unexpected(sys::io_error_text(started.error()));
  app->exit(0);
  return {};
}

}  // namespace albumeer::updater

#include "updater/hand_over.h"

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

}  // namespace

std::string build_update_script(std::string_view installer_path) {
  std::string script = "@echo off\r\ntimeout /t 2 /nobreak >nul\r\nstart \"\" \"";
  script += installer_path;
  script += "\" /S\r\n";
  return script;
}

std::expected<void, std::string> hand_over_installer(const std::shared_ptr<appshell::AppShell>& app,
                                                     const std::vector<std::uint8_t>& installer) {
  const auto& identifier = app->state<context::AppContext>().config.identifier;
  auto folder = context::AppPaths::cache_directory(identifier);
  if (!folder) return std::unexpected(folder.error());
  if (auto made = sys::ensure_directory(*folder); !made) {
    return std::unexpected(sys::io_error_text(made.error()));
  }
  const std::string installer_path = sys::join_path(*folder, INSTALLER_FILE_NAME);
  if (auto written = sys::write_file(installer_path, installer); !written) {
    return std::unexpected(sys::io_error_text(written.error()));
  }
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

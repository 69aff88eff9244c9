#pragma once

#include <optional>
#include <string>

namespace albumeer::sys {

// The per-user local application data folder: $XDG_DATA_HOME, else $HOME/.local/share.
// None when neither gives an absolute folder. Neither creates nor tests the folder.
// (On Windows: the known folder FOLDERID_LocalAppData, no flags, current user.)
std::optional<std::string> local_app_data_folder();

// Joins a folder and a name with the platform's separator ("/" here), adding none when the
// folder is empty or already ends with a separator.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace albumeer::sys

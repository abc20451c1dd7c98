#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/config.h"
#include "common/os_error.h"
#include "common/result.h"
#include "game/lock.h"
#include "platform/environment.h"
#include "platform/file_operations.h"
#include "self_update/runtime.h"

namespace qm::self_update {

// The launcher's file name; the install-location rule and the installer agree on it.
inline constexpr char kLauncherFileName[] = "pelvan-server-launcher";
inline constexpr char kHelperSwitch[] = "--quelmarin-self-update-helper";

// Where the launcher executable may sit for an update to replace it: an absolute path named
// "pelvan-server-launcher", not directly in "/", without "..", apart from the data root and the
// updater folder, in an existing folder.
Result<void> check_install_location(const std::filesystem::path& path,
                                    const platform::Environment& env);

// Whether a component of the path is "..".
bool has_parent_dir_component(const std::filesystem::path& path);

// The game lock, held while an install may touch files; none when the data root does not exist.
// A game that runs (or its lock holder) refuses it with "Сначала закройте Minecraft".
Result<std::optional<game::GameLock>> lock_game_for_install(const platform::Environment& env);

// What the install takes from the process around it; tests give their own.
struct InstallHost {
  std::function<OsResult<std::string>()> executable_path;
  std::uint32_t process_id = 0;
  // Starts the helper copy with the helper switch, detached, its output going nowhere.
  std::function<OsResult<void>(const std::filesystem::path& helper)> start_helper;
  // Asks the application to exit with the code once the command has returned.
  std::function<void(int code)> request_exit;
  // Writes the two copies of the running launcher.
  platform::FileOperations* files = &platform::system_file_operations();
};

// The real process: its executable, its id, a detached helper.
InstallHost process_install_host(std::function<void(int code)> request_exit);

// The command `launcher_update_install`: checks the downloaded job once more, keeps two copies
// of the running launcher (backup and helper), records the job, starts the helper and asks the
// application to exit with 0.
Result<void> launcher_update_install(Runtime& runtime, const Config& config,
                                     const platform::Environment& env, const InstallHost& host);

}  // namespace qm::self_update

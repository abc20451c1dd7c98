#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/guarded.h"
#include "common/result.h"
#include "game/status.h"
#include "platform/file_operations.h"
#include "telemetry/launch_attempt.h"
#include "update/base/status.h"

namespace qm::game {

// The managed game state, made once per launcher process. Each field has its own lock; where two
// are held together, `current_status` comes before `update_progress`.
struct GameRuntime {
  SharedGameStatus current_status = new_game_status();
  update::SharedUpdateStatus update_progress = std::make_shared<update::UpdateStatusHandle>();

  // The name of the account the launcher is signed in as.
  Guarded<std::optional<std::string>> signed_in_account;

  // The telemetry context of the latest game_start; the launch job records events while holding
  // it (the attempt's lock before the outbox's).
  Guarded<std::optional<telemetry::LaunchAttempt>> launch_attempt;

  std::optional<std::string> account() const { return signed_in_account.get(); }
};

// The status as the page, the close rule and the tray see it. While the stored state is STOPPED or
// FAILED it probes "game.lock" in `data_root` (when that is an existing folder): a lock held by
// another process reads as RUNNING with the "another window" message. Never changes the stored
// record; never fails.
GameStatus game_status(GameRuntime& runtime, const Result<std::filesystem::path>& data_root);

void game_logout(GameRuntime& runtime);

update::UpdateStatus update_status(GameRuntime& runtime);

// Opens a folder in the desktop's file manager.
using FolderOpener = std::function<Result<void>(const std::filesystem::path&)>;

// The game folder is "instances/alpha" under the data root; made with its parents, then opened.
Result<void> open_game_folder(const Result<std::filesystem::path>& data_root,
                              const FolderOpener& open_folder,
                              platform::FileOperations& files = platform::system_file_operations());

}  // namespace qm::game

/*
 * Answers the page's queries about the game from the shared runtime state and the game lock on
 * disk, and opens the game folder in the file manager.
 */
#include "game/runtime.h"

#include <system_error>

#include "game/lock.h"
#include "game/messages.h"

namespace qm::game {

GameStatus game_status(GameRuntime& runtime, const Result<std::filesystem::path>& data_root) {
  GameStatus status = runtime.current_status->get();
  if (status.state == GameState::kStarting || status.state == GameState::kRunning) return status;
  if (!data_root) return status;
  std::error_code error;
  if (!std::filesystem::is_directory(*data_root, error)) return status;

  // Only a busy lock changes the answer. A free lock or any other probe failure leaves the stored
  // status, while a busy one turns a stored ready status into running elsewhere.
  auto free = probe_game_lock(*data_root);
  if (free) return status;
  if (!free.error().busy) return status;
  status.state = GameState::kRunning;
  status.message = messages::kRunningElsewhere;
  return status;
}

void game_logout(GameRuntime& runtime) { runtime.signed_in_account.replace(std::nullopt); }

update::UpdateStatus update_status(GameRuntime& runtime) { return runtime.update_progress->get(); }

Result<void> open_game_folder(const Result<std::filesystem::path>& data_root,
                              const FolderOpener& open_folder, platform::FileOperations& files) {
  if (!data_root) return fail(data_root.error());
  // The same folder as kGameDirectory. It is made first so that a fresh install still opens.
  std::filesystem::path folder = *data_root / "instances" / "alpha";
  std::error_code error;
  if (!files.make_directories(folder) || !std::filesystem::is_directory(folder, error))
    return fail(messages::kGameFolderFailed);
  if (!open_folder(folder)) return fail(messages::kFileManagerFailed);
  return {};
}

}  // namespace qm::game

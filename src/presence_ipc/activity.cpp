/*
 * Turns a snapshot of game and update status into a presence position, uses a per-process
 * heartbeat file to tell whether a running game is on the server, builds the activity JSON and
 * decides when a pass sends it again. decide_position reaches game_on_server only through its
 * callback, and should_send compares against the LastSent that the caller keeps after each
 * successful send.
 */
#include "presence_ipc/activity.h"

#include "platform/file_metadata.h"
#include "presence_ipc/messages.h"

namespace qm::presence_ipc {
namespace {

constexpr std::int64_t kHeartbeatSeconds = 35;

bool is_updating(const update::UpdateStatus& update) {
  using update::UpdatePhase;
  return update.phase == UpdatePhase::kChecking || update.phase == UpdatePhase::kDownloading ||
         update.phase == UpdatePhase::kVerifying || update.phase == UpdatePhase::kApplying;
}

// The kInLauncher case breaks to the shared return, which also serves a value outside the named
// cases, so every input yields some text.
std::string_view details_of(Position position) {
  switch (position) {
    case Position::kUpdating:
      return messages::kUpdating;
    case Position::kStarting:
      return messages::kStarting;
    case Position::kGameRunning:
      return messages::kGameRunning;
    case Position::kOnServer:
      return messages::kOnServer;
    case Position::kInLauncher:
      break;
  }
  return messages::kInLauncher;
}

}  // namespace

Position decide_position(const game::GameStatus& game, const update::UpdateStatus& update,
                         const std::function<bool(std::uint32_t pid)>& on_server) {
  using game::GameState;
  switch (game.state) {
    case GameState::kRunning:
      // The && short-circuits, so a running game with no pid is reported as running and on_server
      // is never asked.
      return game.pid && on_server(*game.pid) ? Position::kOnServer : Position::kGameRunning;
    case GameState::kFailed:
      // A failed start shows the launcher even while an update is under way.
      return Position::kInLauncher;
    case GameState::kStarting:
      return is_updating(update) ? Position::kUpdating : Position::kStarting;
    case GameState::kStopped:
      break;
  }
  return is_updating(update) ? Position::kUpdating : Position::kInLauncher;
}

bool game_on_server(const Result<std::filesystem::path>& data_root, std::uint32_t pid,
                    std::int64_t now_unix_ms) {
  if (!data_root) return false;
  const std::filesystem::path heartbeat =
      *data_root / "instances" / "alpha" / (".quelmarin-discord-" + std::to_string(pid));
  auto metadata = platform::file_metadata(heartbeat.string());
  if (!metadata || !*metadata) return false;
  const platform::FileTime& modified = (*metadata)->modified;
  // With seconds 100 and 750000000 nanoseconds this gives 100750 ms.
  const std::int64_t modified_ms = modified.seconds * 1000 + modified.nanoseconds / 1000000;
  const std::int64_t age_ms = now_unix_ms - modified_ms;
  // A modification time later than now is not taken as fresh.
  if (age_ms < 0) return false;
  // Whole seconds decide: an age of 34999 ms gives 34 and counts, while 35000 ms gives 35 and does
  // not.
  return age_ms / 1000 < kHeartbeatSeconds;
}

nlohmann::json build_activity(Position position, std::int64_t start_seconds,
                              const std::optional<PlayerCounts>& counts,
                              const std::string& button_url) {
  // With 3 online and 20 max, the line becomes the prefix followed by "3 / 20".
  std::string state(messages::kDefaultState);
  if (counts) {
    state = std::string(messages::kPlayersPrefix) + std::to_string(counts->online) + " / " +
            std::to_string(counts->max);
  }
  return {
      {"buttons",
       nlohmann::json::array({{{"label", messages::kDownloadButton}, {"url", button_url}}})},
      {"details", details_of(position)},
      {"state", state},
      {"timestamps", {{"start", start_seconds}}},
  };
}

bool should_send(const std::optional<LastSent>& last, Position position, std::int64_t start_seconds,
                 const std::optional<PlayerCounts>& counts,
                 std::chrono::steady_clock::time_point now) {
  if (!last || last->position != position || last->start_seconds != start_seconds) return true;
  if (last->counts) {
    if (!counts || *counts != *last->counts) return true;
  } else if (counts) {
    return true;
  }
  // The cast truncates, so 59.9 seconds gives 59 and waits; with nothing else changed, a resend
  // comes once 60 whole seconds have passed.
  return std::chrono::duration_cast<std::chrono::seconds>(now - last->at).count() > 59;
}

}  // namespace qm::presence_ipc

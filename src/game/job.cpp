/*
 * Drives the game status through STARTING to STOPPED, RUNNING or FAILED for the update check and
 * the play button. begin claims the status in one step, then the work runs under the on-disk game
 * lock, either on the calling thread (game_prepare) or on the pool through run_game_job
 * (game_start). Every path that can throw is caught so the status never stays STARTING, and the
 * launch attempt, when there is one, gets a telemetry event at each stage.
 */
#include "game/job.h"

#include "game/launch.h"
#include "game/lock.h"
#include "game/messages.h"
#include "game_session/session.h"
#include "settings/settings.h"
#include "update/pipeline.h"
#include "update/release.h"

namespace qm::game {
namespace {

namespace fs = std::filesystem;

// Builds a status with only state and message; the other two fields stay empty.
GameStatus status_of(GameState state, std::string message) {
  return {state, std::nullopt, std::move(message), std::nullopt};
}

// Sets "STARTING" with `message` unless something already runs; one hold of the status lock,
// so two starts can never both pass.
Result<void> begin(GameRuntime& runtime, std::string_view message) {
  const bool started = runtime.current_status->update([&](GameStatus& status) {
    // Only STARTING and RUNNING block a start; STOPPED and FAILED are replaced.
    if (status.state == GameState::kStarting || status.state == GameState::kRunning) return false;
    status = status_of(GameState::kStarting, std::string(message));
    return true;
  });
  if (!started) return fail(messages::kAlreadyBusy);
  return {};
}

void set_failed(GameRuntime& runtime, const std::string& text) {
  runtime.current_status->replace(status_of(GameState::kFailed, text));
}

// The update under the game lock; the lock is closed before the caller reports anything.
Result<void> update_under_lock(GameRuntime& runtime, const GameServices& services,
                               const fs::path& root, bool full_check,
                               std::string_view lock_failure) {
  auto lock = open_game_lock(root);
  if (!lock) return fail(lock_failure);
  QM_TRY_ASSIGN(channel, update::release_channel(*services.config));
  QM_TRY(update::run_update(root, channel, *runtime.update_progress, full_check,
                            services.update_environment()));
  return {};
}

Result<void> update_only(GameRuntime& runtime, const GameServices& services) {
  QM_TRY_ASSIGN(root, services.data_root());
  // Fails before the lock is opened when the data folder cannot be made.
  if (!services.files->make_directories(root)) return fail(messages::kCannotMakeGameFolder);
  // The lock is released before the status says "STOPPED": a start accepted right after must
  // not find it still held.
  QM_TRY(update_under_lock(runtime, services, root, false, messages::kAlreadyWorking));
  runtime.current_status->replace(
      status_of(GameState::kStopped, std::string(messages::kReadyToLaunch)));
  return {};
}

void record_with_attempt(GameRuntime& runtime, const GameServices& services, std::string_view type,
                         std::string_view code) {
  // The attempt's lock is held while the event is written (attempt before outbox).
  runtime.launch_attempt.update([&](const std::optional<telemetry::LaunchAttempt>& attempt) {
    // Without an attempt nothing is recorded, but the lock is still taken.
    if (attempt) telemetry::record_event(services.telemetry(), *attempt, type, code, 0);
  });
}

Result<void> launch(GameRuntime& runtime, const GameServices& services, const JobInput& input) {
  QM_TRY_ASSIGN(session, game_session::open_game_session(services.session(), input.account));
  // Recorded as soon as the session opens, before the account and join name are checked.
  record_with_attempt(runtime, services, "AUTH_READY", "OK");
  // The signed-in account may have changed while the session was being opened; launching with
  // another account's session is refused.
  if (runtime.account() != input.account) return fail(messages::kAccountChanged);
  const std::string join_name = session.capability.profile.join_name;
  if (!game_session::is_valid_join_name(join_name)) return fail(messages::kBadJoinName);
  QM_TRY(launch_game(runtime, services, join_name, std::move(session)));
  return {};
}

}  // namespace

Result<update::UpdateStatus> prepare_game_files(GameRuntime& runtime,
                                                const GameServices& services) {
  // Run at once so that every early return lands in one Result that the status update below can
  // inspect.
  auto updated = [&]() -> Result<void> {
    QM_TRY_ASSIGN(root, services.data_root());
    if (!services.files->make_directories(root)) return fail(messages::kCannotMakeQuelmarin);
    return update_under_lock(runtime, services, root, true, messages::kRunningNoUpdate);
  }();
  // The final status and the returned progress come from one hold of the status lock.
  return runtime.current_status->update([&](GameStatus& status) -> Result<update::UpdateStatus> {
    if (!updated) {
      status = status_of(GameState::kFailed, updated.error());
      return fail(updated.error());
    }
    status = status_of(GameState::kStopped, std::string(messages::kReadyToLaunch));
    return runtime.update_progress->get();
  });
}

Result<update::UpdateStatus> game_prepare(GameRuntime& runtime, const GameServices& services) {
  if (!runtime.account()) return fail(messages::kSignInFirst);
  QM_TRY(begin(runtime, messages::kCheckingUpdates));
  try {
    return prepare_game_files(runtime, services);
  } catch (...) {
    // Left "STARTING", nothing could be started again and the launcher could not be quit.
    set_failed(runtime, std::string(messages::kUpdaterTaskFailed));
    return fail(messages::kUpdaterTaskFailed);
  }
}

Result<GameStatus> game_start(const std::shared_ptr<GameRuntime>& runtime,
                              const GameServices& services) {
  const std::optional<std::string> account = runtime->account();
  if (!account) return fail(messages::kSignInFirst);
  QM_TRY_ASSIGN(settings, settings::load_settings(*services.env));
  // Decided before begin, from the progress as it stands: with auto start on, or with the update
  // already ready, the click launches.
  const bool update_only =
      !settings.auto_start && runtime->update_progress->get().phase != update::UpdatePhase::kReady;
  QM_TRY(begin(*runtime, messages::kPreparing));

  std::optional<telemetry::LaunchAttempt> attempt;
  // No credentials means no launch attempt, and then no telemetry events for this job.
  if (services.credentials) {
    attempt = telemetry::record_launch_click(services.telemetry(), settings.diagnostics_enabled,
                                             *services.config, *services.credentials);
  }
  // Replaced even with nothing, so events of an earlier click are not tied to this one.
  runtime->launch_attempt.replace(std::move(attempt));
  // Copied before the job runs, so the answer is the STARTING status even if the job has already
  // moved on.
  GameStatus starting = runtime->current_status->get();
  const JobInput input{update_only, *account, settings.hide_after_launch};
  try {
    // The lambda holds the shared_ptr, keeping the runtime alive for the job; if the hand-off
    // throws, the status is set FAILED here.
    services.run_blocking([runtime, services, input] { run_game_job(*runtime, services, input); });
  } catch (...) {
    set_failed(*runtime, std::string(messages::kCannotStartMinecraft));
    return fail(messages::kCannotStartMinecraft);
  }
  return starting;
}

void run_game_job(GameRuntime& runtime, const GameServices& services, const JobInput& input) {
  Result<void> done;
  try {
    done = input.update_only ? update_only(runtime, services) : launch(runtime, services, input);
  } catch (...) {
    // Whatever escapes must still end the job: "STARTING" would refuse every later start.
    done = fail(messages::kCannotStartMinecraft);
  }
  if (!done) {
    // The failure event is written before the status turns FAILED.
    record_with_attempt(runtime, services, "LAUNCH_FAILED", "FAILED");
    set_failed(runtime, done.error());
  }
  const GameStatus final_status = runtime.current_status->get();
  // on_job_end sees whatever status the job left, including RUNNING after a successful launch.
  if (services.on_job_end) services.on_job_end(final_status, input.hide_after_launch);
}

}  // namespace qm::game

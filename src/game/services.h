#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "common/clock.h"
#include "common/config.h"
#include "common/result.h"
#include "game/lock.h"
#include "game/status.h"
#include "game_session/session.h"
#include "platform/credential_store.h"
#include "platform/environment.h"
#include "platform/file_operations.h"
#include "platform/system_info.h"
#include "telemetry/launch_attempt.h"
#include "update/pipeline.h"

namespace qm::game {

// What preparing and launching the game take from the launcher; tests fill it with doubles.
struct GameServices {
  const Config* config = nullptr;
  const platform::Environment* env = nullptr;  // settings, and the game's environment
  const platform::SystemInfo* system = nullptr;
  platform::CredentialStore* credentials = nullptr;
  std::function<Result<std::filesystem::path>()> data_root;
  const Clock* clock = &system_clock();
  Sleeper* sleeper = &thread_sleeper();
  std::string lock_holder_program = kOwnProgram;
  // Every change to the data root: the update's and the launch's folders and files.
  platform::FileOperations* files = &platform::system_file_operations();
  // How long the final status of an ended game waits for the rest of its output, which a child of
  // the game may keep open.
  std::chrono::milliseconds game_output_grace{5000};
  // How long the final status of an ended game waits for the lock holder to end too, so that the
  // status comes with a free lock.
  std::chrono::milliseconds lock_holder_grace{5000};
  // Runs a blocking job on the pool without waiting for it.
  std::function<void(std::function<void()>)> run_blocking;
  // The end of every launch job, on the job's thread: the `game-job` event, the notice, and the
  // hide of the main window when `hide` is asked and the game runs.
  std::function<void(const GameStatus& status, bool hide)> on_job_end;

  telemetry::TelemetryContext telemetry() const {
    return {data_root, clock, config->version, config->long_session};
  }
  game_session::SessionContext session() const { return {config, credentials, clock}; }
  update::UpdateEnvironment update_environment() const {
    return {*config, *sleeper, *clock, *files};
  }
};

}  // namespace qm::game

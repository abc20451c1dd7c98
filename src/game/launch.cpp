/*
 * Turns a signed-in game session into a running game. Under the game lock it updates the files,
 * reads and checks the verified manifest, plans the launch, and checks Java and every planned
 * file. It then writes the argument file and log, rechecks the account, disables optional mods,
 * and only then spawns the game. start_game hands the lock, session, log and telemetry to a
 * lock-holder process, two detached output threads and a detached exit watcher. Each failure after
 * the game is spawned kills and reaps it, so no game runs without a watcher.
 */
#include "game/launch.h"

#include <chrono>
#include <thread>

#include "game/java_version.h"
#include "game/launch_arguments.h"
#include "game/messages.h"
#include "game/watchers.h"
#include "game_session/login_channel.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "settings/memory.h"
#include "settings/settings.h"
#include "update/cache/asset_cache.h"
#include "update/optional_mods/mods.h"
#include "update/release.h"

namespace qm::game {
namespace {

namespace fs = std::filesystem;

Result<void> write_argument_file(const fs::path& path, const std::vector<std::string>& arguments) {
  // Mode 0600: readable and writable by the owner only.
  auto file = platform::File::open_write(path.string(), 0600);
  if (!file) return fail(messages::kCannotMakeArgumentFile);
  // One argument at a time: a bad argument leaves the lines before it on disk.
  for (const std::string& argument : arguments) {
    // A quoting failure ends the write with that failure's own message.
    QM_TRY_ASSIGN(line, quote_argfile_argument(argument));
    if (!file->write_all(line + "\n")) return fail(messages::kCannotSaveArguments);
  }
  if (!file->close()) return fail(messages::kCannotSaveArguments);
  return {};
}

// What exists once the game process runs; undone by killing the game when the start cannot be
// completed, so no game is ever left without its watcher.
struct StartedGame {
  platform::SpawnedProcess spawned;

  // Kill, then reap, with both results ignored: the process may already have exited.
  void abandon() {
    (void)platform::kill_process(spawned.process);
    (void)platform::reap_process(spawned.process);
  }
};

Result<Manifest> read_verified_manifest(update::AssetCache& cache, const fs::path& root) {
  // No expected hash is given for the manifest, unlike the planned files below.
  QM_TRY_ASSIGN(manifest_path,
                update::check_verified_file(cache, root, kLaunchManifest, std::nullopt));
  auto manifest_bytes = platform::read_file(manifest_path.string());
  // A failed read and an empty result both count as unreadable.
  if (!manifest_bytes || !*manifest_bytes) return fail(messages::kManifestUnreadable);
  auto manifest = read_launch_manifest(**manifest_bytes);
  if (!manifest) return fail(messages::kBadManifest);
  // Parsing and acceptance are separate checks: a well-formed manifest for other versions gets its
  // own message.
  if (!is_accepted_manifest(*manifest)) return fail(messages::kIncompatibleManifest);
  return std::move(*manifest);
}

std::optional<telemetry::LaunchAttempt> current_attempt(GameRuntime& runtime) {
  return runtime.launch_attempt.get();
}

// Java is asked for its version before the other files are checked, so a file changed while it
// ran is still caught.
Result<void> verify_launch_files(update::AssetCache& cache, const fs::path& root,
                                 const LaunchPlan& plan, const platform::Environment& env) {
  QM_TRY_ASSIGN(java, update::check_verified_file(cache, root, kJavaRuntime, std::nullopt));
  // The runtime file is checked against the cache before it is run.
  QM_TRY(check_java_version(java, env));
  for (const Artifact& artifact : plan.verified_files) {
    // Each planned file is checked against its own SHA-256; the first mismatch stops the launch.
    QM_TRY(update::check_verified_file(cache, root, artifact.path, artifact.sha256));
  }
  return {};
}

Result<void> make_launch_folders(const LaunchPlan& plan, platform::FileOperations& files) {
  if (!files.make_directories(plan.natives_directory)) return fail(messages::kCannotPrepareNatives);
  if (!files.make_directories(plan.logs_directory)) return fail(messages::kCannotOpenLogs);
  return {};
}

// What the started game takes over from the preparation.
struct GameStart {
  GameLock lock;
  platform::File log_file;
  game_session::GameSession session;
  std::optional<telemetry::LaunchAttempt> attempt;
  telemetry::TelemetryContext telemetry;
  std::string lock_holder_program;
  platform::FileOperations* files = nullptr;  // removes the argument file once the game ended
  std::chrono::milliseconds output_grace{0};
  std::chrono::milliseconds holder_grace{0};
};

// Starts the planned game, its lock holder, its output readers and its exit watcher, and stores
// the "RUNNING" status it returns. On failure the game is killed again.
Result<GameStatus> start_game(GameRuntime& runtime, const LaunchPlan& plan, GameStart start) {
  platform::SpawnRequest request;
  // The first command word is the program; argv repeats it as its first entry.
  request.program = plan.command.front();
  request.argv = plan.command;
  request.env = plan.environment;
  request.working_dir = plan.working_directory.string();
  // stdin is a pipe because login replies are written to the game through it.
  request.in = platform::Stdio::pipe();
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  // Its own session: a hang-up or Ctrl-C aimed at a launcher started from a terminal must not
  // take the game with it.
  request.new_session = true;

  auto spawned = platform::spawn(request);
  if (!spawned) return fail(messages::kCannotStartMinecraft);
  // From here on, every failure must call abandon.
  StartedGame game{std::move(*spawned)};
  const auto pid = static_cast<std::uint32_t>(game.spawned.pid);

  // The holder is given the lock and the game's pid and process handle.
  auto holder = spawn_game_lock_owner(start.lock, game.spawned.pid, game.spawned.process,
                                      start.lock_holder_program);
  if (!holder) {
    game.abandon();
    return fail(holder.error());
  }
  // Both output pipes are needed by the reader threads below.
  if (!game.spawned.out.is_open() || !game.spawned.err.is_open()) {
    game.abandon();
    return fail(messages::kNoGameOutput);
  }
  // Without stdin the login requests could not be answered.
  if (!game.spawned.in.is_open()) {
    game.abandon();
    return fail(messages::kNoLoginChannel);
  }

  // Shared by both output threads and the exit watcher.
  auto log = std::make_shared<GameLog>(std::move(start.log_file), 2);
  // Shared so that the login handler moved into the reader thread keeps the session alive.
  auto owned_session = std::make_shared<game_session::GameSession>(std::move(start.session));
  LoginHandler handle_login = [owned_session](std::string_view line, platform::File& game_stdin) {
    return game_session::handle_login_request(line, *owned_session, game_stdin);
  };
  // Built now so the same value is stored and returned.
  GameStatus running{GameState::kRunning, pid, std::string(messages::kMinecraftStarted),
                     path_text(plan.log_path)};
  // On the heap and shared, so the watcher thread's lambda can copy the pointer and still move the
  // whole watch out.
  auto watch =
      std::make_shared<ExitWatch>(ExitWatch{.game_process = std::move(game.spawned.process),
                                            .lock_holder = std::move(*holder),
                                            .holder_grace = start.holder_grace,
                                            .attempt = start.attempt,
                                            .telemetry = start.telemetry,
                                            .status = runtime.current_status,
                                            .lock = std::move(start.lock),
                                            .argument_file = plan.argument_file,
                                            .files = start.files,
                                            .log = log,
                                            .output_grace = start.output_grace});
  try {
    // Detached threads that the launcher never joins; ownership of the pipes moves into them.
    std::thread(copy_game_stderr, std::move(game.spawned.err), log).detach();
    std::thread(read_game_stdout, std::move(game.spawned.out), std::move(game.spawned.in),
                std::move(handle_login), runtime.current_status, pid, log)
        .detach();
    if (start.attempt) {
      telemetry::record_event(start.telemetry, *start.attempt, "PROCESS_START", "OK", 0);
    }
    // Stored before the exit watcher, which is handed the status, is started.
    runtime.current_status->replace(running);
    std::thread([watch] { watch_game_exit(std::move(*watch)); }).detach();
  } catch (...) {
    // A game nobody watches would hold the lock for ever.
    game.spawned.process = std::move(watch->game_process);
    game.abandon();
    (void)platform::reap_process(watch->lock_holder.process);
    return fail(messages::kCannotStartMinecraft);
  }
  return running;
}

}  // namespace

bool is_accepted_manifest(const Manifest& manifest) {
  // Only this exact combination of schema, versions and main class is launched; any other value
  // counts as incompatible.
  return manifest.schema_version == 1 && manifest.minecraft_version == "1.21.1" &&
         manifest.neoforge_version == "21.1.251" &&
         manifest.main_class == "cpw.mods.bootstraplauncher.BootstrapLauncher";
}

Result<GameStatus> launch_game(GameRuntime& runtime, const GameServices& services,
                               const std::string& join_name, game_session::GameSession session) {
  // Compared with the account just before the game starts.
  const std::optional<std::string> account_at_start = runtime.account();
  QM_TRY_ASSIGN(root, services.data_root());
  if (!services.files->make_directories(root)) return fail(messages::kCannotMakeInstallation);
  auto lock = open_game_lock(root);
  if (!lock) {
    // A busy lock means another game holds this installation; any other lock error gets a
    // different message.
    return fail(lock.error().busy ? messages::kAlreadyRunning : messages::kCannotLockInstance);
  }

  QM_TRY_ASSIGN(channel, update::release_channel(*services.config));
  // Not a full check; the cache it returns backs the verification below.
  QM_TRY_ASSIGN(cache, update::run_update(root, channel, *runtime.update_progress, false,
                                          services.update_environment()));
  QM_TRY_ASSIGN(manifest, read_verified_manifest(*cache, root));
  QM_TRY_ASSIGN(settings, settings::load_settings(*services.env));
  // Its id, when present, is passed into the launch plan.
  const std::optional<telemetry::LaunchAttempt> attempt = current_attempt(runtime);
  QM_TRY_ASSIGN(
      plan, plan_launch({.manifest = &manifest,
                         .data_root = root,
                         .settings = settings,
                         .join_name = join_name,
                         .launcher_version = services.config->version,
                         .attempt_id = attempt ? std::optional(attempt->attempt_id) : std::nullopt,
                         .tls_host = session.tls_host,
                         .tls_port = session.tls_port,
                         .stamp = std::to_string(services.clock->now_unix_ms()),
                         .env = services.env}));

  // Runs after planning because the plan lists the files to verify.
  QM_TRY(verify_launch_files(*cache, root, plan, *services.env));
  QM_TRY(make_launch_folders(plan, *services.files));
  // The memory choice is checked against the system only after the files pass.
  QM_TRY(settings::check_memory_choice(settings.memory_gb, *services.system));
  const telemetry::TelemetryContext telemetry = services.telemetry();
  // UPDATE_READY is recorded only once the files, folders and memory have all passed.
  if (attempt) telemetry::record_event(telemetry, *attempt, "UPDATE_READY", "OK", 0);

  // If the log file then fails, the argument file stays on disk.
  QM_TRY(write_argument_file(plan.argument_file, plan.arguments));
  auto log_file = platform::File::open_write(plan.log_path.string(), 0600);
  if (!log_file) return fail(messages::kCannotMakeGameLog);

  const std::optional<std::string> account_now = runtime.account();
  // Refused when the account was missing at either point or changed between them.
  if (!account_at_start || !account_now || *account_at_start != *account_now) {
    return fail(messages::kAccountSignedOut);
  }
  // Mods are changed on disk only after the account recheck, as the last step before spawning.
  QM_TRY(optional_mods::disable_optional_mods(root, plan.mod_paths, plan.disabled_mods,
                                              *services.files));

  // The lock, log file and session move into start_game; the attempt and telemetry are copied.
  return start_game(runtime, plan,
                    {.lock = std::move(*lock),
                     .log_file = std::move(*log_file),
                     .session = std::move(session),
                     .attempt = attempt,
                     .telemetry = telemetry,
                     .lock_holder_program = services.lock_holder_program,
                     .files = services.files,
                     .output_grace = services.game_output_grace,
                     .holder_grace = services.lock_holder_grace});
}

}  // namespace qm::game

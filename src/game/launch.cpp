#include "game/launch.h"

#include <thread>

#include "common/utf8.h"
#include "game/java_version.h"
#include "game/launch_arguments.h"
#include "game/messages.h"
#include "game/watchers.h"
#include "game_session/login_channel.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "settings/memory.h"
#include "settings/settings.h"
#include "update/optional_mods/mods.h"
#include "update/release.h"

namespace qm::game {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return decode_utf8_lossy(path.string()); }

std::vector<std::string> mod_paths(const Manifest& manifest) {
  std::vector<std::string> paths;
  paths.reserve(manifest.mods.size());
  for (const Artifact& mod : manifest.mods) paths.push_back(mod.path);
  return paths;
}

Result<void> write_argument_file(const fs::path& path, const std::vector<std::string>& arguments) {
  auto file = platform::File::open_write(path.string(), 0600);
  if (!file) return fail(messages::kCannotMakeArgumentFile);
  // One argument at a time: a bad argument leaves the lines before it on disk.
  for (const std::string& argument : arguments) {
    QM_TRY_ASSIGN(line, quote_argfile_argument(argument));
    if (!file->write_all(line + "\n")) return fail(messages::kCannotSaveArguments);
  }
  if (!file->close()) return fail(messages::kCannotSaveArguments);
  return {};
}

// What exists once the game process runs; undone by killing the game when the start cannot be
// completed, so no game is ever left without its watcher.
struct StartedGame {
  platform::SpawnedProcess process;

  void abandon() {
    (void)platform::kill_process(process.process_fd.fd());
    (void)platform::reap_process(process.process_fd.fd());
  }
};

}  // namespace

bool is_accepted_manifest(const Manifest& manifest) {
  return manifest.schema_version == 1 && manifest.minecraft_version == "1.21.1" &&
         manifest.neoforge_version == "21.1.251" &&
         manifest.main_class == "cpw.mods.bootstraplauncher.BootstrapLauncher";
}

Result<std::string> verify_classpath_entry(update::AssetCache& cache, const fs::path& data_root,
                                           const Artifact& library) {
  QM_TRY_ASSIGN(path, update::check_verified_file(cache, data_root, library.path, library.sha256));
  return path_text(path);
}

std::vector<std::string> game_environment(const platform::Environment& env) {
  // Java decodes the argument file, and with it every path, in the locale's character set: under
  // "C" a data root below a Cyrillic home folder would reach the game as U+FFFD.
  const bool utf8 = platform::selects_utf8_locale(env);
  std::vector<std::string> out;
  for (std::string& entry : env.entries()) {
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "JAVA_TOOL_OPTIONS" || name == "JDK_JAVA_OPTIONS" || name == "_JAVA_OPTIONS" ||
        name == "CLASSPATH" || (!utf8 && name == "LC_ALL")) {
      continue;
    }
    out.push_back(std::move(entry));
  }
  if (!utf8) out.emplace_back("LC_ALL=C.UTF-8");
  return out;
}

Result<GameStatus> launch_game(GameRuntime& runtime, const GameServices& services,
                               const std::string& join_name, game_session::GameSession session) {
  const std::optional<std::string> account_at_start = runtime.account();
  QM_TRY_ASSIGN(root, services.data_root());
  std::error_code error;
  fs::create_directories(root, error);
  if (error) return fail(messages::kCannotMakeInstallation);
  auto lock = open_game_lock(root);
  if (!lock) {
    return fail(lock.error().busy ? messages::kAlreadyRunning : messages::kCannotLockInstance);
  }

  QM_TRY_ASSIGN(channel, update::release_channel(*services.config));
  QM_TRY_ASSIGN(cache, update::run_update(root, channel, *runtime.update_progress, false,
                                          services.update_environment()));

  QM_TRY_ASSIGN(manifest_path,
                update::check_verified_file(*cache, root, kLaunchManifest, std::nullopt));
  auto manifest_bytes = platform::read_file(manifest_path.string());
  if (!manifest_bytes || !*manifest_bytes) return fail(messages::kManifestUnreadable);
  auto manifest = read_launch_manifest(**manifest_bytes);
  if (!manifest) return fail(messages::kBadManifest);
  if (!is_accepted_manifest(*manifest)) return fail(messages::kIncompatibleManifest);

  QM_TRY_ASSIGN(java, update::check_verified_file(*cache, root, kJavaRuntime, std::nullopt));
  QM_TRY(check_java_version(java, *services.env));

  std::string classpath;
  for (const Artifact& library : manifest->libraries) {
    QM_TRY_ASSIGN(entry, verify_classpath_entry(*cache, root, library));
    // The separator cannot be escaped inside a class path.
    if (entry.find(kClasspathSeparator) != std::string::npos) {
      return fail(messages::kBadLaunchArgument);
    }
    if (!classpath.empty()) classpath += kClasspathSeparator;
    classpath += entry;
  }
  for (const auto* list : {&manifest->mods, &manifest->runtime_artifacts}) {
    for (const Artifact& artifact : *list) {
      QM_TRY(update::check_verified_file(*cache, root, artifact.path, artifact.sha256));
    }
  }

  const fs::path natives = root / kNativesDirectory;
  fs::create_directories(natives, error);
  if (error) return fail(messages::kCannotPrepareNatives);
  const fs::path logs = root / kLogsDirectory;
  fs::create_directories(logs, error);
  if (error) return fail(messages::kCannotOpenLogs);

  const fs::path game_directory = root / kGameDirectory;
  const Placeholders table = launch_placeholders({
      .classpath = classpath,
      .library_directory = path_text(root / "libraries"),
      .natives_directory = path_text(natives),
      .game_directory = path_text(game_directory),
      .assets_root = path_text(root / "assets"),
      .launcher_version = services.config->version,
      .player_name = join_name,
  });
  QM_TRY_ASSIGN(settings, settings::load_settings(*services.env));
  QM_TRY(settings::check_memory_choice(settings.memory_gb, *services.system));

  std::optional<telemetry::LaunchAttempt> attempt;
  {
    std::lock_guard hold(runtime.attempt_mutex);
    attempt = runtime.launch_attempt;
  }
  const telemetry::TelemetryContext telemetry = services.telemetry();
  if (attempt) telemetry::record_event(telemetry, *attempt, "UPDATE_READY", "OK", 0);

  QM_TRY_ASSIGN(arguments,
                build_java_arguments(
                    *manifest, table,
                    {.memory_gb = settings.memory_gb,
                     .attempt_id = attempt ? std::optional(attempt->attempt_id) : std::nullopt,
                     .diagnostics_enabled = settings.diagnostics_enabled,
                     .tls_host = session.tls_host,
                     .tls_port = session.tls_port,
                     .width = settings.width,
                     .height = settings.height}));

  const std::string stamp = std::to_string(services.clock->now_unix_ms());
  const fs::path argument_file = logs / ("launch-" + stamp + ".args");
  QM_TRY(write_argument_file(argument_file, arguments));
  const fs::path log_path = logs / ("game-" + stamp + ".log");
  auto log_file = platform::File::open_write(log_path.string(), 0600);
  if (!log_file) return fail(messages::kCannotMakeGameLog);

  platform::SpawnRequest request;
  request.program = java.string();
  request.argv = {java.string(), "@" + path_text(argument_file)};
  request.env = game_environment(*services.env);
  request.working_dir = game_directory.string();
  request.in = platform::Stdio::pipe();
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  // Its own session: a hang-up or Ctrl-C aimed at a launcher started from a terminal must not
  // take the game with it.
  request.new_session = true;

  const std::optional<std::string> account_now = runtime.account();
  if (!account_at_start || !account_now || *account_at_start != *account_now) {
    return fail(messages::kAccountSignedOut);
  }
  QM_TRY(optional_mods::disable_optional_mods(root, mod_paths(*manifest), settings.disabled_mods,
                                              platform::system_file_operations()));

  auto spawned = platform::spawn(request);
  if (!spawned) return fail(messages::kCannotStartMinecraft);
  StartedGame game{std::move(*spawned)};
  const auto pid = static_cast<std::uint32_t>(game.process.pid);

  auto holder = spawn_game_lock_owner(*lock, game.process.pid, game.process.process_fd.fd(),
                                      services.lock_holder_program);
  if (!holder) {
    game.abandon();
    return fail(holder.error());
  }
  if (!game.process.out.is_open() || !game.process.err.is_open()) {
    game.abandon();
    return fail(messages::kNoGameOutput);
  }
  if (!game.process.in.is_open()) {
    game.abandon();
    return fail(messages::kNoLoginChannel);
  }

  auto log = std::make_shared<GameLog>();
  log->file = std::move(*log_file);
  auto owned_session = std::make_shared<game_session::GameSession>(std::move(session));
  LoginHandler handle_login = [owned_session](std::string_view line, int game_stdin) {
    return game_session::handle_login_request(line, *owned_session, game_stdin);
  };
  GameStatus running{GameState::kRunning, pid, std::string(messages::kMinecraftStarted),
                     path_text(log_path)};
  auto watch =
      std::make_shared<ExitWatch>(ExitWatch{.game_process = std::move(game.process.process_fd),
                                            .lock_holder = std::move(*holder),
                                            .attempt = attempt,
                                            .telemetry = telemetry,
                                            .status = runtime.current_status,
                                            .lock = std::move(*lock),
                                            .argument_file = argument_file});
  try {
    std::thread(copy_game_stderr, std::move(game.process.err), log).detach();
    std::thread(read_game_stdout, std::move(game.process.out), std::move(game.process.in),
                std::move(handle_login), runtime.current_status, pid, log)
        .detach();
    if (attempt) telemetry::record_event(telemetry, *attempt, "PROCESS_START", "OK", 0);
    runtime.current_status->replace(running);
    std::thread([watch] { watch_game_exit(std::move(*watch)); }).detach();
  } catch (...) {
    // A game nobody watches would hold the lock for ever.
    game.process.process_fd = std::move(watch->game_process);
    game.abandon();
    (void)platform::reap_process(watch->lock_holder.process_fd.fd());
    return fail(messages::kCannotStartMinecraft);
  }
  return running;
}

}  // namespace qm::game

/*
 * Works out a launch from the manifest and the settings without touching the disk. plan_launch
 * joins the library paths into the class path and fills the placeholder table with paths under the
 * data root. It has build_java_arguments produce the argument list and names this launch's
 * argument file and log by its stamp. game_environment gives the game a filtered copy of the
 * launcher's environment, and path_text is how every path enters the argument text.
 */
#include "game/launch_plan.h"

#include "common/utf8.h"
#include "game/launch_arguments.h"
#include "game/messages.h"
#include "platform/locale.h"

namespace qm::game {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return decode_utf8_lossy(path.string()); }

std::vector<std::string> game_environment(const platform::Environment& env) {
  // Java decodes the argument file, and with it every path, in the locale's character set: under
  // "C" a data root below a Cyrillic home folder would reach the game as U+FFFD.
  const bool utf8 = platform::selects_utf8_locale(env);
  std::vector<std::string> out;
  for (std::string& entry : env.entries()) {
    // An entry without "=" is compared by its whole text.
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "JAVA_TOOL_OPTIONS" || name == "JDK_JAVA_OPTIONS" || name == "_JAVA_OPTIONS" ||
        name == "CLASSPATH" || (!utf8 && name == "LC_ALL")) {
      continue;
    }
    out.push_back(std::move(entry));
  }
  // LC_ALL is dropped above only in this case, so exactly one LC_ALL entry ends up in the list.
  if (!utf8) out.emplace_back("LC_ALL=C.UTF-8");
  return out;
}

Result<LaunchPlan> plan_launch(const LaunchInputs& inputs) {
  // Both manifest and env are dereferenced without a check, so the caller must set them.
  const Manifest& manifest = *inputs.manifest;
  const fs::path& root = inputs.data_root;
  LaunchPlan plan;
  plan.java = root / kJavaRuntime;

  std::string classpath;
  for (const Artifact& library : manifest.libraries) {
    const std::string entry = path_text(root / library.path);
    // The separator cannot be escaped inside a class path.
    if (entry.find(kClasspathSeparator) != std::string::npos) {
      return fail(messages::kBadLaunchArgument);
    }
    // Example: libraries a.jar and b.jar under /data give "/data/a.jar:/data/b.jar". Mods and
    // runtime artifacts never join the class path.
    if (!classpath.empty()) classpath += kClasspathSeparator;
    classpath += entry;
  }
  // Everything that must be verified, not only what is on the class path.
  for (const auto* list : {&manifest.libraries, &manifest.mods, &manifest.runtime_artifacts}) {
    plan.verified_files.insert(plan.verified_files.end(), list->begin(), list->end());
  }

  plan.natives_directory = root / kNativesDirectory;
  plan.logs_directory = root / kLogsDirectory;
  plan.working_directory = root / kGameDirectory;
  const Placeholders table = launch_placeholders({
      .classpath = classpath,
      .library_directory = path_text(root / "libraries"),
      .natives_directory = path_text(plan.natives_directory),
      .game_directory = path_text(plan.working_directory),
      .assets_root = path_text(root / "assets"),
      .launcher_version = inputs.launcher_version,
      .player_name = inputs.join_name,
  });
  const settings::Settings& settings = inputs.settings;
  QM_TRY_ASSIGN(arguments,
                build_java_arguments(manifest, table,
                                     {.memory_gb = settings.memory_gb,
                                      .attempt_id = inputs.attempt_id,
                                      .diagnostics_enabled = settings.diagnostics_enabled,
                                      .tls_host = inputs.tls_host,
                                      .tls_port = inputs.tls_port,
                                      .width = settings.width,
                                      .height = settings.height}));
  plan.arguments = std::move(arguments);

  plan.argument_file = plan.logs_directory / ("launch-" + inputs.stamp + ".args");
  plan.log_path = plan.logs_directory / ("game-" + inputs.stamp + ".log");
  // Java reads the arguments from the file named after "@", so the command line carries only two
  // entries.
  plan.command = {plan.java.string(), "@" + path_text(plan.argument_file)};
  plan.environment = game_environment(*inputs.env);
  plan.mod_paths.reserve(manifest.mods.size());
  for (const Artifact& mod : manifest.mods) plan.mod_paths.push_back(mod.path);
  plan.disabled_mods = settings.disabled_mods;
  return plan;
}

}  // namespace qm::game

/*
 * Checks plan_launch, which combines the manifest, data root, settings, attempt details and the
 * launcher's environment into a full launch plan. The plan covers the files to verify, the Java
 * arguments, paths named after the stamp, the command, the working directory and the game's
 * environment. The fixture's inputs point at its own manifest and environment, so copies of inputs
 * share them unless a test points a copy elsewhere. Changes to env made after construction are
 * therefore visible to plan_launch.
 */
#include "game/launch_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/messages.h"
#include "platform/environment.h"

namespace qm::game {
namespace {

namespace fs = std::filesystem;

// The non-ASCII root shows that paths pass through unchanged into arguments and file names.
const fs::path kRoot = "/home/игрок/.local/share/Quelmarin";

Manifest small_manifest() {
  Manifest manifest;
  manifest.main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher";
  manifest.libraries = {{"libraries/a.jar", "aa"}, {"libraries/b.jar", "bb"}};
  manifest.mods = {{"instances/alpha/mods/iris-1.8.jar", "cc"},
                   {"instances/alpha/mods/core.jar", "dd"}};
  manifest.runtime_artifacts = {{"runtime/java-21/lib/modules", "ee"}};
  manifest.jvm = {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"};
  manifest.logging = "-Dlog4j.configurationFile=${assets_root}/log4j.xml";
  manifest.game = {"--username", "${auth_player_name}", "--gameDir", "${game_directory}", "--width",
                   "854"};
  return manifest;
}

class LaunchPlanTest : public testing::Test {
 protected:
  LaunchPlanTest() {
    // inputs keeps pointers to the fixture's own manifest and environment, so both must outlive
    // every plan built from it.
    inputs.manifest = &manifest;
    inputs.data_root = kRoot;
    inputs.settings = settings::default_settings();
    inputs.join_name = "Steve";
    inputs.launcher_version = "0.1.23";
    inputs.attempt_id = "attempt-1";
    inputs.tls_host = "127.0.0.1";
    inputs.tls_port = 40001;
    inputs.stamp = "1700000000000";
    inputs.env = &env;
  }

  Manifest manifest = small_manifest();
  platform::MapEnvironment env{{{"HOME", "/home/игрок"}, {"LANG", "C.UTF-8"}}};
  LaunchInputs inputs;
};

std::vector<std::string> sorted_entries(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST_F(LaunchPlanTest, NamesEveryFileArgumentAndVariableOfTheLaunch) {
  inputs.settings.memory_gb = 6;
  inputs.settings.disabled_mods = {settings::OptionalMod::kIris};
  env.set("LANG", "C");
  // Injected JVM options set in the launcher's environment must not reach the game.
  env.set("JAVA_TOOL_OPTIONS", "-javaagent:evil.jar");
  env.set("CLASSPATH", "/tmp/evil");

  const auto plan = plan_launch(inputs);
  ASSERT_TRUE(plan) << plan.error();
  const std::string root = kRoot.string();
  EXPECT_EQ(plan->java, kRoot / "runtime/java-21/bin/java");
  // Files to verify are the libraries, then the mods, then the runtime artifacts. The disabled mod
  // is still listed.
  EXPECT_EQ(plan->verified_files,
            (std::vector<Artifact>{{"libraries/a.jar", "aa"},
                                   {"libraries/b.jar", "bb"},
                                   {"instances/alpha/mods/iris-1.8.jar", "cc"},
                                   {"instances/alpha/mods/core.jar", "dd"},
                                   {"runtime/java-21/lib/modules", "ee"}}));
  // The class path joins library paths with ':'. The window size is forced to the default
  // settings' 1280x720, and no telemetry argument appears because diagnostics are on by default.
  EXPECT_EQ(plan->arguments,
            (std::vector<std::string>{
                "-Xms1G", "-Xmx6G", "-Dquelmarin.launchAttempt=attempt-1",
                "-Dquelmarin.game.tlsHost=127.0.0.1", "-Dquelmarin.game.tlsPort=40001",
                "-Djava.library.path=" + root + "/natives/neoforge-21.1.251", "-cp",
                root + "/libraries/a.jar:" + root + "/libraries/b.jar",
                "-Dlog4j.configurationFile=" + root + "/assets/log4j.xml",
                "cpw.mods.bootstraplauncher.BootstrapLauncher", "--username", "Steve", "--gameDir",
                root + "/instances/alpha", "--width", "1280", "--height", "720"}));
  EXPECT_EQ(plan->natives_directory, kRoot / "natives/neoforge-21.1.251");
  EXPECT_EQ(plan->logs_directory, kRoot / "logs");
  // The stamp names both the argument file and the log, so separate launches do not overwrite each
  // other.
  EXPECT_EQ(plan->argument_file, kRoot / "logs/launch-1700000000000.args");
  EXPECT_EQ(plan->log_path, kRoot / "logs/game-1700000000000.log");
  // Java receives only the argument file, written with the quoting checked in the launch argument
  // tests.
  EXPECT_EQ(plan->command,
            (std::vector<std::string>{root + "/runtime/java-21/bin/java",
                                      "@" + root + "/logs/launch-1700000000000.args"}));
  EXPECT_EQ(plan->working_directory, kRoot / "instances/alpha");
  // The environment keeps HOME and LANG and adds LC_ALL=C.UTF-8 because LANG=C, while the injected
  // options and CLASSPATH are dropped.
  EXPECT_EQ(sorted_entries(plan->environment),
            (std::vector<std::string>{"HOME=/home/игрок", "LANG=C", "LC_ALL=C.UTF-8"}));
  // Every mod path is listed, and the disabled mods are reported separately rather than removed
  // here.
  EXPECT_EQ(plan->mod_paths, (std::vector<std::string>{"instances/alpha/mods/iris-1.8.jar",
                                                       "instances/alpha/mods/core.jar"}));
  EXPECT_EQ(plan->disabled_mods, std::vector{settings::OptionalMod::kIris});
}

TEST_F(LaunchPlanTest, SettingsAndTheAttemptReachTheArguments) {
  struct Case {
    std::string name;
    std::function<void(LaunchInputs&)> change;
    // present must appear as one contiguous run, which std::search checks. absent is checked one
    // argument at a time.
    std::vector<std::string> present;  // next to each other, in this order
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"most memory",
       [](LaunchInputs& in) { in.settings.memory_gb = 16; },
       {"-Xmx16G"},
       {"-Xmx4G"}},
      {"large window",
       [](LaunchInputs& in) {
         in.settings.width = 1920;
         in.settings.height = 1080;
       },
       {"--width", "1920", "--height", "1080"},
       {"1280", "720", "854"}},
      {"diagnostics off",
       [](LaunchInputs& in) { in.settings.diagnostics_enabled = false; },
       {"-Dquelmarin.telemetry.disabled=true"},
       {}},
      {"no attempt",
       [](LaunchInputs& in) { in.attempt_id.reset(); },
       {"-Xmx4G", "-Dquelmarin.game.tlsHost=127.0.0.1"},
       {}},
  };
  for (const Case& c : cases) {
    // Each case gets its own copy, but it still shares the fixture's manifest, so these changes
    // touch only inputs.
    LaunchInputs changed = inputs;
    c.change(changed);
    const auto plan = plan_launch(changed);
    ASSERT_TRUE(plan) << c.name;
    const auto& arguments = plan->arguments;
    EXPECT_NE(std::search(arguments.begin(), arguments.end(), c.present.begin(), c.present.end()),
              arguments.end())
        << c.name;
    for (const std::string& argument : c.absent) {
      EXPECT_EQ(std::find(arguments.begin(), arguments.end(), argument), arguments.end())
          << c.name << ": " << argument;
    }
  }
}

TEST_F(LaunchPlanTest, RefusesWhatCannotBeHandedToJava) {
  struct Case {
    std::string name;
    std::function<void(LaunchInputs&, Manifest&)> change;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      // The class path's separator cannot be escaped.
      {"separator in the data root",
       [](LaunchInputs& in, Manifest&) { in.data_root = "/home/a:b/Quelmarin"; },
       messages::kBadLaunchArgument},
      {"java agent", [](LaunchInputs&, Manifest& m) { m.jvm.push_back("-javaagent:x.jar"); },
       messages::kThirdPartyMetadata},
      {"unknown placeholder", [](LaunchInputs&, Manifest& m) { m.game.push_back("${xuid}"); },
       messages::kThirdPartyMetadata},
  };
  for (const Case& c : cases) {
    LaunchInputs changed = inputs;
    // A copy of the manifest is made and inputs is repointed to it, so manifest changes cannot
    // leak into the fixture or the later cases.
    Manifest changed_manifest = manifest;
    changed.manifest = &changed_manifest;
    c.change(changed, changed_manifest);
    const auto plan = plan_launch(changed);
    ASSERT_FALSE(plan) << c.name;
    // A failed plan carries the message from game/messages, not text of its own.
    EXPECT_EQ(plan.error(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace qm::game

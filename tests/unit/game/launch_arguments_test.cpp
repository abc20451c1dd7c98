/*
 * Checks the steps that turn manifest arguments into a Java command line: placeholder expansion,
 * refusal of foreign launch metadata, quoting for an argument file, forcing the window size, and
 * the fixed argument order of build_java_arguments.
 */
#include "game/launch_arguments.h"

#include <gtest/gtest.h>

namespace qm::game {
namespace {

// Every refusal during expansion reports this one message.
const char kRefused[] = "Unsupported/local third-party launch metadata";

TEST(LaunchPlaceholders, ExpandInTableOrderWithoutRescanningAnEntry) {
  const Placeholders table = {{"a", "${b}"}, {"b", "B"}, {"c", "${c}"}};
  // Entries are applied in table order and each result is not rescanned. So "${a}-${b}" becomes
  // "${b}-${b}" and then "B-B", while "${c}" stays unexpanded and is refused.
  EXPECT_EQ(expand_launch_placeholders("${a}-${b}", table).value(), "B-B");
  EXPECT_EQ(expand_launch_placeholders("${c}", table).error(), kRefused);
}

TEST(LaunchPlaceholders, RefuseThirdPartyLaunchMetadata) {
  const Placeholders table =
      launch_placeholders({.classpath = "/d/libraries/a.jar", .player_name = "Steve"});
  // Only a leading, lowercase -javaagent is refused. An unknown or unterminated placeholder and
  // the tweaker argument are refused too.
  const std::pair<std::string, std::string> cases[] = {
      {"--uuid=${auth_uuid}", "--uuid=5627dd98-e6be-3c21-b8a8-e92344183641"},
      {"-cp ${classpath}${classpath_separator}x", "-cp /d/libraries/a.jar:x"},
      {"${unknown}", kRefused},
      {"-javaagent:x.jar", kRefused},
      {"x-javaagent:x.jar", "x-javaagent:x.jar"},
      {"-JAVAAGENT:x.jar", "-JAVAAGENT:x.jar"},
      {"--tweak=TLauncherTweaker", kRefused},
      {"${", kRefused},
  };
  for (const auto& [text, expected] : cases) {
    auto expanded = expand_launch_placeholders(text, table);
    // The value or the error text is compared with one expected string, so refusals share the
    // table with successes.
    EXPECT_EQ(expanded ? *expanded : expanded.error(), expected) << text;
  }
}

TEST(ArgumentFile, QuotesEveryArgument) {
  // Each argument is wrapped in quotes, with backslashes and quotes escaped, so a\"b becomes
  // "a\\\"b". Newline, carriage return and NUL are refused outright.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"", "\"\""},
      {"with space #not a comment", "\"with space #not a comment\""},
      {"line\nfeed", "Некорректный launch argument"},
      {"carriage\rreturn", "Некорректный launch argument"},
      {std::string("nul\0byte", 8), "Некорректный launch argument"},
  };
  for (const auto& [text, expected] : cases) {
    auto quoted = quote_argfile_argument(text);
    EXPECT_EQ(quoted ? *quoted : quoted.error(), expected) << text;
  }
}

TEST(WindowSize, ReplacesEveryGivenSize) {
  using List = std::vector<std::string>;
  // Every --width and --height pair is removed wherever it appears, including a --width with no
  // value, and one pair with the given size is appended at the end.
  const std::pair<List, List> cases[] = {
      {{"--width", "854", "--height", "480"}, {"--width", "1600", "--height", "900"}},
      {{"a", "--width"}, {"a", "--width", "1600", "--height", "900"}},
      {{"--width", "1", "--width", "2", "b"}, {"b", "--width", "1600", "--height", "900"}},
  };
  for (auto [arguments, expected] : cases) {
    force_window_size(arguments, 1600, 900);
    EXPECT_EQ(arguments, expected);
  }
}

TEST(JavaArguments, FollowTheFixedOrder) {
  Manifest manifest;
  manifest.main_class = "Main";
  manifest.jvm = {"-cp", "${classpath}"};
  manifest.logging = "";
  manifest.game = {"--width", "854", "--name", "${auth_player_name}"};
  const Placeholders table = launch_placeholders({.classpath = "/a.jar", .player_name = "Steve"});
  const auto with_attempt = build_java_arguments(
      manifest, table,
      {.memory_gb = 8, .attempt_id = "id", .tls_host = "h", .width = 1280, .height = 720});
  // The order is heap sizes, attempt, then the TLS host and port, with 25565 used when no port is
  // given. Manifest jvm arguments follow, then the logging argument, kept even when empty, then
  // the main class and the game arguments.
  EXPECT_EQ(*with_attempt,
            (std::vector<std::string>{"-Xms1G", "-Xmx8G", "-Dquelmarin.launchAttempt=id",
                                      "-Dquelmarin.game.tlsHost=h",
                                      "-Dquelmarin.game.tlsPort=25565", "-cp", "/a.jar", "", "Main",
                                      "--name", "Steve", "--width", "1280", "--height", "720"}));
  const auto without =
      build_java_arguments(manifest, table, {.memory_gb = 4, .diagnostics_enabled = false});
  // With no attempt and diagnostics off, the telemetry property takes slot 2, right after the heap
  // sizes.
  EXPECT_EQ((*without)[2], "-Dquelmarin.telemetry.disabled=true");
}

}  // namespace
}  // namespace qm::game

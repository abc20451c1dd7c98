#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "game/launch.h"
#include "game/launch_arguments.h"
#include "platform/environment.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace qm::game {
namespace {

namespace fs = std::filesystem;

constexpr char kJava[] = "/usr/bin/java";
constexpr char kJavac[] = "/usr/bin/javac";

// Prints each argument as the hexadecimal of its UTF-8 bytes, one per line, so what Java read
// is compared exactly whatever the output's character set.
constexpr char kPrintArgs[] = R"JAVA(public class PrintArgs {
  public static void main(String[] args) {
    StringBuilder out = new StringBuilder();
    for (String arg : args) {
      for (byte b : arg.getBytes(java.nio.charset.StandardCharsets.UTF_8)) {
        out.append(String.format("%02x", b));
      }
      out.append('\n');
    }
    System.out.print(out);
  }
}
)JAVA";

std::string hex_line(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out + "\n";
}

OsResult<test::Finished> run(const std::string& program, std::vector<std::string> argv,
                             std::vector<std::string> env) {
  platform::SpawnRequest request;
  request.program = program;
  request.argv = std::move(argv);
  request.argv.insert(request.argv.begin(), program);
  request.env = std::move(env);
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  return test::run_to_end(request);
}

// The argument file as the launch writes it, read by a real JVM (the game starts the same way),
// with the environment the launch gives the game, under a UTF-8 launcher and a "C" one.
TEST(JavaArgumentFile, ARealJvmReadsEveryArgumentAsWritten) {
  ASSERT_TRUE(fs::exists(kJava) && fs::exists(kJavac)) << "scripts/bootstrap installs a JDK";
  test::TempDir work;
  // Classes under a folder with Cyrillic and a space, as under a player's home folder.
  const fs::path classes = work / "папка с классами";
  fs::create_directories(classes);
  test::write_test_file(work / "PrintArgs.java", kPrintArgs);
  auto compiled =
      run(kJavac, {"-d", classes.string(), work.file("PrintArgs.java")}, {"LC_ALL=C.UTF-8"});
  ASSERT_TRUE(compiled) << describe(compiled.error());
  ASSERT_EQ(compiled->status.code, 0) << compiled->err;

  const std::vector<std::string> arguments = {
      "two words",   "a \"quoted\" word", "back\\slash", "trailing\\", "#not a comment",
      "@not-a-file", "tab\there",         "Привет, мир", "",           "\\n stays two characters",
      "last"};
  std::string file_text;
  std::string expected;
  for (const std::string& argument : arguments) expected += hex_line(argument);
  std::vector<std::string> lines = {"-cp", classes.string(), "PrintArgs"};
  lines.insert(lines.end(), arguments.begin(), arguments.end());
  for (const std::string& line : lines) {
    auto quoted = quote_argfile_argument(line);
    ASSERT_TRUE(quoted) << line;
    file_text += *quoted + "\n";
  }
  const fs::path argument_file = work / "launch.args";
  test::write_test_file(argument_file, file_text);

  const std::map<std::string, std::string> launchers[] = {
      {{"LANG", "C.UTF-8"}},
      {{"LANG", "C"}},
      {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}},
      {},
  };
  for (const auto& variables : launchers) {
    const platform::MapEnvironment launcher(variables);
    auto printed = run(kJava, {"@" + argument_file.string()}, game_environment(launcher));
    ASSERT_TRUE(printed) << describe(printed.error());
    EXPECT_EQ(printed->status.code, 0) << printed->err;
    EXPECT_EQ(printed->out, expected) << testing::PrintToString(variables) << printed->err;
  }
}

}  // namespace
}  // namespace qm::game

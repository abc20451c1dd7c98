#include <gtest/gtest.h>

#include <algorithm>

#include "game/launch.h"
#include "platform/environment.h"

namespace qm::game {
namespace {

std::vector<std::string> sorted(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The game decodes its argument file in its locale: a launcher without a UTF-8 one gives the
// game C.UTF-8, and one with it passes its own on unchanged.
TEST(GameEnvironment, GivesTheGameAUtf8LocaleAndNoInjectedOptions) {
  struct Case {
    std::map<std::string, std::string> launcher;
    std::vector<std::string> game;
  };
  const Case cases[] = {
      {{{"LANG", "C.UTF-8"}, {"HOME", "/h"}}, {"HOME=/h", "LANG=C.UTF-8"}},
      {{{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, {"LANG=C", "LC_CTYPE=C.UTF-8"}},
      {{{"LC_ALL", ""}, {"LANG", "C.utf8"}}, {"LANG=C.utf8", "LC_ALL="}},
      {{{"LANG", "C"}}, {"LANG=C", "LC_ALL=C.UTF-8"}},
      {{{"LC_ALL", "POSIX"}, {"LANG", "C.UTF-8"}}, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}},
      {{{"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}}, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LC_CTYPE=C"}},
      // Named but not installed: glibc falls back to "C", and so would Java.
      {{{"LANG", "xx_XX.UTF-8"}}, {"LANG=xx_XX.UTF-8", "LC_ALL=C.UTF-8"}},
      {{}, {"LC_ALL=C.UTF-8"}},
      {{{"JAVA_TOOL_OPTIONS", "-javaagent:x.jar"},
        {"JDK_JAVA_OPTIONS", "-Dx=1"},
        {"_JAVA_OPTIONS", "-Xmx1m"},
        {"CLASSPATH", "/tmp/x.jar"},
        {"java_tool_options", "kept"},
        {"LANG", "C.UTF-8"}},
       {"LANG=C.UTF-8", "java_tool_options=kept"}},
  };
  for (const Case& c : cases) {
    const platform::MapEnvironment launcher(c.launcher);
    EXPECT_EQ(sorted(game_environment(launcher)), sorted(c.game)) << testing::PrintToString(c.game);
  }
}

}  // namespace
}  // namespace qm::game

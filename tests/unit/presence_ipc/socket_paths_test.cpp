/*
 * Checks the candidate IPC socket paths built from an injected environment map. The base folder is
 * the first non-empty one of several variables, with trailing slashes trimmed and /tmp as the
 * fallback. Ten numbered sockets are then listed in the plain folder, then under a flatpak app
 * folder, then under a snap folder.
 */
#include "presence_ipc/socket_paths.h"

#include <gtest/gtest.h>

namespace qm::presence_ipc {
namespace {

std::string first_path(std::map<std::string, std::string> variables) {
  return discord_socket_paths(platform::MapEnvironment(std::move(variables))).front();
}

TEST(DiscordSocketPaths, TakeTheFirstNonEmptyFolderVariable) {
  // XDG_RUNTIME_DIR wins over TMPDIR, an empty value is skipped as if unset, and a trailing slash
  // is trimmed.
  EXPECT_EQ(first_path({{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}}),
            "/run/user/1000/discord-ipc-0");
  EXPECT_EQ(first_path({{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/var/tmp/"}}),
            "/var/tmp/discord-ipc-0");
  // TMP wins over TEMP, and several trailing slashes collapse to none.
  EXPECT_EQ(first_path({{"TMP", "/t1"}, {"TEMP", "/t2"}}), "/t1/discord-ipc-0");
  EXPECT_EQ(first_path({{"TEMP", "/t2//"}}), "/t2/discord-ipc-0");
  EXPECT_EQ(first_path({}), "/tmp/discord-ipc-0");
  // A base of "/" alone still yields a single slash before the socket name.
  EXPECT_EQ(first_path({{"XDG_RUNTIME_DIR", "/"}}), "/discord-ipc-0");
}

TEST(DiscordSocketPaths, ListThePlainThenTheFlatpakThenTheSnapSockets) {
  std::map<std::string, std::string> variables = {{"XDG_RUNTIME_DIR", "/r"}};
  auto paths = discord_socket_paths(platform::MapEnvironment(variables));
  // Three folders with indices 0 to 9 give 30 paths.
  ASSERT_EQ(paths.size(), 30u);
  EXPECT_EQ(paths[0], "/r/discord-ipc-0");
  EXPECT_EQ(paths[9], "/r/discord-ipc-9");
  EXPECT_EQ(paths[10], "/r/app/com.discordapp.Discord/discord-ipc-0");
  EXPECT_EQ(paths[19], "/r/app/com.discordapp.Discord/discord-ipc-9");
  EXPECT_EQ(paths[20], "/r/snap.discord/discord-ipc-0");
  EXPECT_EQ(paths[29], "/r/snap.discord/discord-ipc-9");
}

}  // namespace
}  // namespace qm::presence_ipc

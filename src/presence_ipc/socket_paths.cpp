#include "presence_ipc/socket_paths.h"

namespace qm::presence_ipc {

std::vector<std::string> discord_socket_paths(const platform::Environment& env) {
  std::string base = "/tmp";
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    // A variable that is set but empty is passed over, never read as the root folder.
    if (auto value = env.get(name); value && !value->empty()) {
      base = *value;
      break;
    }
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();
  std::vector<std::string> paths;
  for (const char* folder : {"", "/app/com.discordapp.Discord", "/snap.discord"}) {
    for (int n = 0; n < 10; ++n) {
      paths.push_back(base + folder + "/discord-ipc-" + std::to_string(n));
    }
  }
  return paths;
}

}  // namespace qm::presence_ipc

#include "game/java_version.h"

#include <poll.h>

#include <string>

#include "common/utf8.h"
#include "game/messages.h"
#include "platform/process.h"
#include "platform/spawn.h"

namespace qm::game {
namespace {

constexpr std::size_t kKeptBytes = 1 << 20;

// Reads both streams together until both end: reading one after the other could leave the child
// blocked on the other's full pipe. Keeps at most kKeptBytes of each and drains the rest.
void drain(platform::File& out, platform::File& err, std::string& err_text) {
  char buffer[4096];
  std::string ignored;
  while (out.is_open() || err.is_open()) {
    pollfd fds[2] = {{out.fd(), POLLIN, 0}, {err.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      platform::File& stream = i == 0 ? out : err;
      if (!stream.is_open() || fds[i].revents == 0) continue;
      auto read = stream.read_some(buffer);
      if (!read || *read == 0) {
        stream = platform::File();
        continue;
      }
      std::string& kept = i == 0 ? ignored : err_text;
      if (kept.size() < kKeptBytes) kept.append(buffer, std::min(*read, kKeptBytes - kept.size()));
    }
  }
}

}  // namespace

Result<void> check_java_version(const std::filesystem::path& java,
                                const platform::Environment& env) {
  platform::SpawnRequest request;
  request.program = java.string();
  request.argv = {java.string(), "-version"};
  request.env = env.entries();
  request.in = platform::Stdio::null();
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  auto child = platform::spawn(request);
  if (!child) return fail(messages::kCannotRunJava);

  std::string err_text;
  drain(child->out, child->err, err_text);
  auto exit = platform::reap_process(child->process_fd.fd());
  if (!exit || exit->kind != platform::ExitStatus::Kind::kExited || exit->code != 0) {
    return fail(messages::kJava21Required);
  }
  if (decode_utf8_lossy(err_text).find("version \"21.") == std::string::npos) {
    return fail(messages::kJava21Required);
  }
  return {};
}

}  // namespace qm::game

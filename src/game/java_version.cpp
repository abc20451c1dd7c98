/*
 * Starts the given java with -version, drains its output, waits for it, and accepts it only on a
 * clean exit plus a Java 21 version string on stderr.
 */
#include "game/java_version.h"

#include <string>

#include "common/utf8.h"
#include "game/messages.h"
#include "platform/process.h"
#include "platform/spawn.h"

namespace qm::game {
namespace {

constexpr std::size_t kKeptBytes = 1 << 20;

}  // namespace

Result<void> check_java_version(const std::filesystem::path& java,
                                const platform::Environment& env) {
  platform::SpawnRequest request;
  request.program = java.string();
  request.argv = {java.string(), "-version"};
  request.env = env.entries();
  // Standard input is null, so the child never waits on input.
  request.in = platform::Stdio::null();
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  auto child = platform::spawn(request);
  if (!child) return fail(messages::kCannotRunJava);

  const std::string err_text = platform::read_child_output(child->out, child->err, kKeptBytes).err;
  auto exit = platform::reap_process(child->process);
  if (!exit || exit->kind != platform::ExitStatus::Kind::kExited || exit->code != 0) {
    return fail(messages::kJava21Required);
  }
  // Lossy decoding lets odd bytes through instead of failing; for example 'openjdk version
  // "21.0.2"' passes, while 'version "17.0.1"' does not.
  if (decode_utf8_lossy(err_text).find("version \"21.") == std::string::npos) {
    return fail(messages::kJava21Required);
  }
  return {};
}

}  // namespace qm::game

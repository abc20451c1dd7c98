#include "tests/support/run_process.h"

#include <thread>

#include "platform/regular_file.h"

namespace qm::test {

std::string read_process_file(const std::string& pid, const std::string& name) {
  // The whole environment or command line of a process stays far below this.
  constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
  return platform::read_regular_file("/proc/" + pid + "/" + name, kMaxBytes).value_or("");
}

OsResult<Finished> run_to_end(const platform::SpawnRequest& request) {
  QM_TRY_ASSIGN(process, platform::spawn(request));
  process.in = platform::File();  // the child sees the end of its input
  Finished finished;
  OsResult<std::string> err = std::string();
  // Both pipes are drained at once so a child filling one while we block on the other cannot
  // stall.
  std::thread err_reader([&] {
    if (process.err.is_open()) err = process.err.read_all();
  });
  OsResult<std::string> out = std::string();
  if (process.out.is_open()) out = process.out.read_all();
  err_reader.join();
  QM_TRY_ASSIGN(status, platform::reap_process(process.process));
  if (!out) return fail(out.error());
  if (!err) return fail(err.error());
  finished.status = status;
  finished.out = std::move(*out);
  finished.err = std::move(*err);
  return finished;
}

}  // namespace qm::test

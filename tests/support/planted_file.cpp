/*
 * Plants a FIFO or a symbolic link where a file is expected, and runs a call on a thread to tell
 * whether it returns at once or blocks on such a FIFO.
 */
#include "tests/support/planted_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::test {

namespace fs = std::filesystem;

std::string_view planted_name(Planted kind) {
  return kind == Planted::kFifo ? "a FIFO" : "a symbolic link";
}

void plant(Planted kind, const fs::path& path, const fs::path& outside,
           std::string_view outside_bytes) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
  fs::create_directories(path.parent_path());
  if (kind == Planted::kFifo) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
    return;
  }
  write_test_file(outside, std::string(outside_bytes));
  fs::create_symlink(outside, path);
}

bool returns_without_waiting(const std::function<void()>& call, const fs::path& fifo) {
  std::atomic<bool> returned{false};
  std::thread runner([&] {
    call();
    returned = true;
  });
  const bool in_time = wait_until([&] { return returned.load(); });
  if (!in_time) {
    // O_RDWR never waits on a FIFO, and gives a reader a writer and a writer a reader.
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // The call gets five more seconds once the FIFO has both ends. The descriptor stays open until
    // then.
    wait_until([&] { return returned.load(); }, std::chrono::seconds(5));
    if (fd >= 0) ::close(fd);
  }
  // The thread is joined even if the call still has not returned, so this can wait without bound.
  runner.join();
  return in_time;
}

}  // namespace qm::test

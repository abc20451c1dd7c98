/*
 * Manages child processes through pidfds: open_process turns a pid into a descriptor,
 * wait_for_exit polls it until the child ends, reap_process collects the status with waitid, and
 * kill_process signals through the same descriptor. Process groups have no descriptor, so they are
 * killed and watched by the negated leader pid. read_child_output drains a child's two output
 * pipes together, and process_id_of reads back the pid a descriptor refers to from /proc.
 */
#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <thread>

#include "common/os_error.h"
#include "platform/regular_file.h"

// The glibc wrappers in <sys/pidfd.h> lack extern "C" in Debian 12's headers (linking fails in
// C++), so the system calls are made directly.
#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace qm::platform {

OsResult<ProcessHandle> open_process(int pid) {
  if (pid <= 0) return fail(OsError{"pidfd_open", EINVAL, {}});
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return fail(OsError{"pidfd_open", errno, {}});
  return ProcessHandle(Handle(static_cast<int>(fd)));  // pidfds are always close-on-exec
}

OsResult<bool> wait_for_exit(const ProcessHandle& process,
                             std::optional<std::chrono::milliseconds> timeout) {
  const int process_fd = process.handle().native();
  using Clock = std::chrono::steady_clock;
  // Without a timeout the deadline is never reached, and each poll waits with -1, that is, until
  // something happens.
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  for (;;) {
    int wait_ms = -1;
    if (timeout) {
      // Rounded up, so 0.4 ms left becomes 1 ms and the wait never ends early; a passed deadline
      // clamps to 0, a poll that does not wait.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000'000));
    }
    pollfd entry{.fd = process_fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&entry, 1, wait_ms);
    // A pidfd turns readable once the process has exited; the child is not reaped here, which is
    // left to reap_process.
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return fail(OsError{"poll", errno, {}});
  }
}

OsResult<ExitStatus> reap_process(const ProcessHandle& process) {
  const int process_fd = process.handle().native();
  siginfo_t info{};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(process_fd), &info, WEXITED) !=
         0) {
    if (errno != EINTR) return fail(OsError{"waitid", errno, {}});
  }
  // si_status holds the exit code after a normal exit and the signal number otherwise, whether the
  // child was killed or dumped core.
  if (info.si_code == CLD_EXITED) return ExitStatus{ExitStatus::Kind::kExited, info.si_status};
  return ExitStatus{ExitStatus::Kind::kSignaled, info.si_status};
}

OsResult<void> kill_process(const ProcessHandle& process) {
  const int process_fd = process.handle().native();
  if (::syscall(SYS_pidfd_send_signal, process_fd, SIGKILL, nullptr, 0) == 0) return {};
  if (errno == ESRCH) return {};  // already exited
  return fail(OsError{"pidfd_send_signal", errno, {}});
}

OsResult<void> kill_process_group(int leader) {
  // Never 0 or 1: kill(0) and kill(-1) would reach our own group or every process we may signal.
  if (leader <= 1) return fail(OsError{"kill", EINVAL, {}});
  // The negated leader addresses every member of the group; ESRCH means the group is already
  // empty.
  if (::kill(-leader, SIGKILL) == 0 || errno == ESRCH) return {};
  return fail(OsError{"kill", errno, {}});
}

OsResult<bool> wait_for_process_group_end(int leader, std::chrono::milliseconds timeout) {
  if (leader <= 1) return fail(OsError{"kill", EINVAL, {}});
  // No descriptor tells when a group empties; its members are looked for now and then.
  constexpr auto kPeriod = std::chrono::milliseconds(10);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Signal 0 only probes: success or EPERM means some member still exists, and ESRCH ends the
  // loop.
  while (::kill(-leader, 0) == 0 || errno == EPERM) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPeriod);
  }
  if (errno != ESRCH) return fail(OsError{"kill", errno, {}});
  return true;
}

std::string signal_name(int signal) {
  const char* name = ::sigabbrev_np(signal);
  // sigabbrev_np gives the name without its prefix, "KILL" for SIGKILL; a number it does not know
  // becomes "SIG" followed by the number.
  if (name == nullptr) return "SIG" + std::to_string(signal);
  return std::string("SIG") + name;
}

ChildOutput read_child_output(File& out, File& err, std::size_t max_bytes) {
  ChildOutput output;
  char buffer[4096];
  // Both pipes are read together, so a child blocked on one full pipe cannot stall the reading of
  // the other.
  while (out.is_open() || err.is_open()) {
    pollfd fds[2] = {{out.handle().native(), POLLIN, 0}, {err.handle().native(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      File& stream = i == 0 ? out : err;
      if (!stream.is_open() || fds[i].revents == 0) continue;
      auto read = stream.read_some(buffer);
      if (!read || *read == 0) {
        stream = File();
        continue;
      }
      std::string& kept = i == 0 ? output.out : output.err;
      // Bytes past max_bytes are still read and dropped so the child can keep writing: with 10
      // allowed and 8 kept, a 5-byte read appends 2.
      if (kept.size() < max_bytes) kept.append(buffer, std::min(*read, max_bytes - kept.size()));
    }
  }
  out = File();
  err = File();
  return output;
}

std::optional<long> process_id_of(const Handle& handle) {
  if (!handle.is_open()) return std::nullopt;
  // The fdinfo entry of a pidfd carries a "Pid:" line naming the process it refers to.
  auto info = read_regular_file("/proc/self/fdinfo/" + std::to_string(handle.native()), 4096);
  if (!info) return std::nullopt;
  std::string_view rest = *info;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.starts_with("Pid:")) continue;
    line.remove_prefix(4);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    long pid = 0;
    const auto [last, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
    // The rest of the line must be the number alone: "Pid:\t1234" gives 1234, and any trailing
    // text gives nothing.
    if (error != std::errc() || last != line.data() + line.size()) return std::nullopt;
    return pid;
  }
  return std::nullopt;
}

}  // namespace qm::platform

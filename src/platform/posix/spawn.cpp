#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.h"
#include "platform/process.h"

namespace qm::platform {
namespace {

// Owns the spawn attribute and file-action objects.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Descriptors we hold while spawning: our pipe ends and the child's, and copies made to keep
// the dup2 actions from overwriting each other's sources.
struct Descriptors {
  File child_ends[3];
  File our_ends[3];
  std::vector<File> moved_sources;
};

std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

OsResult<void> action(int error, std::string_view operation) {
  if (error != 0) return fail(OsError{operation, error, {}});
  return {};
}

// A source descriptor below `targets` could be overwritten by an earlier dup2 before it is
// copied; such a source is first copied above every target.
OsResult<int> safe_source(int fd, int targets, Descriptors& held) {
  if (fd >= targets) return fd;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, targets);
  if (copy < 0) return fail(OsError{"dup", errno, {}});
  held.moved_sources.emplace_back(Handle(copy));
  return copy;
}

OsResult<void> connect_stdio(int target, const Stdio& stdio, int targets, SpawnSetup& setup,
                             Descriptors& held) {
  switch (stdio.kind) {
    case Stdio::Kind::kInherit:
      return {};
    case Stdio::Kind::kNull:
      return action(
          posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_RDWR, 0),
          "spawn action open /dev/null");
    case Stdio::Kind::kPipe: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return fail(OsError{"pipe", errno, {}});
      const bool child_reads = target == 0;
      held.child_ends[target] = File(Handle(ends[child_reads ? 0 : 1]));
      held.our_ends[target] = File(Handle(ends[child_reads ? 1 : 0]));
      QM_TRY_ASSIGN(source, safe_source(held.child_ends[target].handle().native(), targets, held));
      return action(posix_spawn_file_actions_adddup2(&setup.actions, source, target),
                    "spawn action dup2");
    }
    case Stdio::Kind::kHandle: {
      QM_TRY_ASSIGN(source, safe_source(stdio.handle->native(), targets, held));
      // dup2 clears close-on-exec on the copy, so the child keeps it.
      return action(posix_spawn_file_actions_adddup2(&setup.actions, source, target),
                    "spawn action dup2");
    }
  }
  return {};
}

}  // namespace

OsResult<SpawnedProcess> spawn(const SpawnRequest& request) {
  // A program started without argv[0] would see no name of its own.
  if (request.argv.empty()) return fail(OsError{"spawn", EINVAL, request.program});
  SpawnSetup setup;
  Descriptors held;
  const int targets = 3 + static_cast<int>(request.extra_handles.size());

  const Stdio* stdio[3] = {&request.in, &request.out, &request.err};
  for (int target = 0; target < 3; ++target) {
    QM_TRY(connect_stdio(target, *stdio[target], targets, setup, held));
  }
  for (std::size_t i = 0; i < request.extra_handles.size(); ++i) {
    QM_TRY(connect_stdio(3 + static_cast<int>(i), Stdio::from(request.extra_handles[i].get()),
                         targets, setup, held));
  }
  if (!request.working_dir.empty()) {
    QM_TRY(action(posix_spawn_file_actions_addchdir_np(&setup.actions, request.working_dir.c_str()),
                  "spawn action chdir"));
  }
  // Whatever a library opened without close-on-exec must not reach the child either.
  QM_TRY(action(posix_spawn_file_actions_addclosefrom_np(&setup.actions, targets),
                "spawn action closefrom"));

  // The launcher ignores SIGPIPE, and ignored signals stay ignored across exec: without SETSIGDEF
  // a child writing to a closed pipe would get EPIPE where it expects to die. Our signal mask is
  // inherited as well, hence the empty mask.
  sigset_t all_signals;
  sigset_t no_signals;
  sigfillset(&all_signals);
  sigemptyset(&no_signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &all_signals);
  posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (request.new_session) flags |= POSIX_SPAWN_SETSID;
  if (request.new_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&setup.attributes, 0);  // 0: the child's own pid
  }
  posix_spawnattr_setflags(&setup.attributes, flags);

  auto argv = c_strings(request.argv);
  auto env = c_strings(request.env);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, request.program.c_str(), &setup.actions, &setup.attributes,
                                  argv.data(), env.data());
  if (error != 0) return fail(OsError{"spawn", error, request.program});

  auto process = open_process(pid);
  if (!process) {
    // Without a pidfd nobody could wait for the child safely. It is still our unreaped child, so
    // its pid cannot have been reused yet.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return fail(process.error());
  }
  SpawnedProcess spawned;
  spawned.pid = pid;
  spawned.process = std::move(*process);
  spawned.in = std::move(held.our_ends[0]);
  spawned.out = std::move(held.our_ends[1]);
  spawned.err = std::move(held.our_ends[2]);
  return spawned;
}

Handle inherited_handle(std::size_t index) { return Handle(3 + static_cast<int>(index)); }

}  // namespace qm::platform

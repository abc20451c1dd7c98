/*
 * Tests for spawn. The child gets only its standard streams plus any extra handles it was given,
 * default signal handling with an empty mask, and exactly the given environment. It joins a new
 * session only when asked, and its streams go to pipes or to given descriptors, even ones swapped
 * between our own stdout and stderr. A program that cannot run fails the spawn itself. The helper
 * shell builds a sh -c request, and open_fds_of lists a live child's descriptors from /proc. Each
 * test reaps the children it starts.
 */
#include "platform/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using test::run_to_end;

// Both output streams are piped and the environment holds only PATH, so scripts still find tools
// such as tr.
SpawnRequest shell(const std::string& script) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.argv = {"sh", "-c", script};
  request.env = {"PATH=/usr/bin:/bin"};
  request.out = Stdio::pipe();
  request.err = Stdio::pipe();
  return request;
}

std::set<int> open_fds_of(int pid) {
  std::set<int> fds;
  DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  // A set holding -1 stands for an unreadable fd folder; it can never equal an expected set.
  if (dir == nullptr) return {-1};
  while (const dirent* entry = ::readdir(dir)) {
    // Skips "." and ".."; every other entry name is a descriptor number.
    if (entry->d_name[0] != '.') fds.insert(std::stoi(entry->d_name));
  }
  ::closedir(dir);
  return fds;
}

TEST(Spawn, TheChildGetsOnlyTheDescriptorsItWasGiven) {
  // A descriptor opened without close-on-exec, as a library might; it must not leak either.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  // The Handle owns the leaky descriptor and closes it when the test ends.
  const Handle leaky_handle(leaky);
  const Handle extra(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
  struct Case {
    std::vector<std::reference_wrapper<const Handle>> extra_handles;
    std::set<int> expected;
  };
  // With no extras the child holds 0, 1 and 2; the one extra handle is expected at 3, right after
  // them.
  const Case cases[] = {{{}, {0, 1, 2}}, {{extra}, {0, 1, 2, 3}}};
  for (const auto& c : cases) {
    SpawnRequest request;
    request.program = "/bin/cat";  // waits on its input while we look at its descriptors
    request.argv = {"cat"};
    request.in = Stdio::pipe();
    request.out = Stdio::pipe();
    request.extra_handles = c.extra_handles;
    auto process = spawn(request);
    ASSERT_TRUE(process) << describe(process.error());
    // Once cat echoes a line it is past the dynamic loader, which briefly holds the libraries it
    // maps open; only then are the descriptors the ones the child was given.
    ASSERT_TRUE(process->in.write_all("x\n"));
    char echoed[2];
    // Waiting for the two echoed bytes ties the /proc listing to a point after the loader is done.
    ASSERT_EQ(process->out.read_some(echoed).value_or(0), 2u);
    EXPECT_EQ(open_fds_of(process->pid), c.expected);
    // Closing cat's input ends it with status 0, which the reap checks.
    process->in = platform::File();
    EXPECT_EQ(reap_process(process->process).value(), ExitStatus{});
  }
}

TEST(Spawn, TheChildGetsDefaultSignalsAndAnEmptyMask) {
  // The launcher ignores SIGPIPE and a thread may block signals; the child must see neither.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // The old disposition is saved so the end of the test can restore it.
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  sigset_t blocked;
  sigset_t previous_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  // SIGUSR1 is blocked in the spawning thread, whose mask a child would otherwise inherit.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);

  struct Case {
    std::string script;
    int signal;
  };
  // Each shell signals itself. Only a default disposition and an unblocked signal end it by that
  // signal.
  const Case cases[] = {{"kill -PIPE $$", SIGPIPE}, {"kill -USR1 $$", SIGUSR1}};
  for (const auto& c : cases) {
    auto finished = run_to_end(shell(c.script));
    ASSERT_TRUE(finished) << describe(finished.error());
    EXPECT_EQ(finished->status, (ExitStatus{ExitStatus::Kind::kSignaled, c.signal})) << c.script;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(Spawn, TheEnvironmentIsExactlyTheGivenOne) {
  struct Case {
    std::vector<std::string> env;
    std::string printed;
  };
  // An empty environment leaves env with nothing to print.
  const Case cases[] = {
      {{}, ""},
      {{"A=1", "B=two words", "EMPTY="}, "A=1\nB=two words\nEMPTY=\n"},
  };
  for (const auto& c : cases) {
    SpawnRequest request;
    request.program = "/usr/bin/env";
    request.argv = {"env"};
    request.env = c.env;
    request.out = Stdio::pipe();
    auto finished = run_to_end(request);
    ASSERT_TRUE(finished) << describe(finished.error());
    EXPECT_EQ(finished->out, c.printed);
  }
}

TEST(Spawn, ANewSessionOnlyWhenAsked) {
  for (const bool new_session : {false, true}) {
    SpawnRequest request;
    request.program = "/bin/cat";
    request.argv = {"cat"};
    request.in = Stdio::pipe();
    request.new_session = new_session;
    auto process = spawn(request);
    ASSERT_TRUE(process) << describe(process.error());
    // getsid gives the child's own pid when it leads a new session; otherwise it shares this
    // process's session.
    const pid_t session = ::getsid(process->pid);
    if (new_session) {
      EXPECT_EQ(session, process->pid);
    } else {
      EXPECT_EQ(session, ::getsid(0));
    }
    process->in = platform::File();
    ASSERT_TRUE(reap_process(process->process));
  }
}

TEST(Spawn, PipesCarryInputOutputAndErrors) {
  SpawnRequest request = shell("tr a-z A-Z; echo problem >&2; exit 3");
  request.in = Stdio::pipe();
  auto process = spawn(request);
  ASSERT_TRUE(process) << describe(process.error());
  ASSERT_TRUE(process->in.write_all("hello\n"));
  process->in = platform::File();
  // The single error line fits in the pipe, so reading the output first cannot stall the child.
  EXPECT_EQ(process->out.read_all().value(), "HELLO\n");
  EXPECT_EQ(process->err.read_all().value(), "problem\n");
  EXPECT_EQ(reap_process(process->process).value(), (ExitStatus{ExitStatus::Kind::kExited, 3}));
  // Checked after the reap: the parent's own read end must stay close-on-exec.
  const int flags = ::fcntl(process->out.handle().native(), F_GETFD);
  EXPECT_TRUE(flags & FD_CLOEXEC) << "our pipe ends must not leak into later children";
}

TEST(Spawn, OutputToAGivenDescriptorAndAWorkingFolder) {
  test::TempDir dir;
  auto log = platform::File::open_write(dir.file("log"));
  ASSERT_TRUE(log);
  SpawnRequest request = shell("pwd");
  request.working_dir = dir.path();
  // The log file's descriptor becomes the child's output, so pwd's line lands in the file.
  request.out = Stdio::from(log->handle());
  auto finished = run_to_end(request);
  ASSERT_TRUE(finished) << describe(finished.error());
  // pwd prints the working folder, which shows that working_dir was applied.
  EXPECT_EQ(platform::read_file(dir.file("log")).value().value(), dir.path() + "\n");
}

TEST(Spawn, OurOwnStandardDescriptorsCanBeSwappedAround) {
  // Sources that are themselves targets: the child's stdout is our stderr and vice versa.
  SpawnRequest request = shell("echo to-out; echo to-err >&2");
  // Handles of our own standard streams, never closed by this test.
  Handle our_stderr(2);
  Handle our_stdout(1);
  request.out = Stdio::from(our_stderr);
  request.err = Stdio::from(our_stdout);
  // Copies of the real stdout and stderr, restored once the child has run.
  int saved_out = ::dup(1);
  int saved_err = ::dup(2);
  int out_pipe[2];
  int err_pipe[2];
  ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  ::dup2(out_pipe[1], 1);
  ::dup2(err_pipe[1], 2);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // During the run descriptors 1 and 2 are pipe write ends. The child's output is our 2 and its
  // error is our 1, so each source is also the other's target.
  auto finished = run_to_end(request);
  (void)our_stderr.release();
  (void)our_stdout.release();
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  // With 1 and 2 restored and the child gone, no write end is left, so read_all reaches end of
  // file.
  platform::File our_out{Handle(out_pipe[0])};
  platform::File our_err{Handle(err_pipe[0])};
  ASSERT_TRUE(finished) << describe(finished.error());
  // Our stdout pipe holds what the child wrote to its stderr, and our stderr pipe what it wrote to
  // stdout.
  EXPECT_EQ(our_out.read_all().value(), "to-err\n");
  EXPECT_EQ(our_err.read_all().value(), "to-out\n");
}

TEST(Spawn, AProgramThatCannotRunIsReportedByTheSpawn) {
  test::TempDir dir;
  test::write_test_file(dir.file("not-executable"), "#!/bin/sh\n");
  struct Case {
    std::string program;
    std::vector<std::string> argv;
    int code;
  };
  // A missing program gives ENOENT, a file the test expects to be non-executable gives EACCES, and
  // an empty argv gives EINVAL. Each error is tagged "spawn" with the program path.
  const Case cases[] = {
      {dir.file("missing"), {"x"}, ENOENT},
      {dir.file("not-executable"), {"x"}, EACCES},
      {"/bin/true", {}, EINVAL},
  };
  for (const auto& c : cases) {
    SpawnRequest request;
    request.program = c.program;
    request.argv = c.argv;
    auto process = spawn(request);
    ASSERT_FALSE(process) << c.program;
    EXPECT_EQ(process.error(), (OsError{"spawn", c.code, c.program})) << describe(process.error());
  }
}

}  // namespace
}  // namespace qm::platform

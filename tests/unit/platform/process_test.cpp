#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/spawn.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

// cat runs until its input ends, so the test decides when it exits.
SpawnedProcess start_cat() {
  SpawnRequest request;
  request.program = "/bin/cat";
  request.argv = {"cat"};
  request.in = Stdio::pipe();
  request.out = Stdio::null();
  auto process = spawn(request);
  EXPECT_TRUE(process) << describe(process.error());
  return std::move(*process);
}

TEST(Process, WaitSeesTheExitAndReapGivesTheCode) {
  auto cat = start_cat();
  EXPECT_EQ(wait_for_exit(cat.process, 0ms).value(), false);
  cat.in = platform::File();
  EXPECT_EQ(wait_for_exit(cat.process).value(), true);
  EXPECT_EQ(reap_process(cat.process).value(), ExitStatus{});
  // Reaped once and for all: nothing is left to wait for.
  const auto again = reap_process(cat.process);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), (OsError{"waitid", ECHILD, {}})) << describe(again.error());
}

TEST(Process, KillEndsTheProcessWithSigkill) {
  auto cat = start_cat();
  ASSERT_TRUE(kill_process(cat.process));
  EXPECT_EQ(reap_process(cat.process).value(), (ExitStatus{ExitStatus::Kind::kSignaled, SIGKILL}));
}

TEST(Process, KillingAnExitedChildIsNotAnError) {
  auto cat = start_cat();
  cat.in = platform::File();
  ASSERT_TRUE(wait_for_exit(cat.process).value());
  EXPECT_TRUE(kill_process(cat.process));
  EXPECT_EQ(reap_process(cat.process).value(), ExitStatus{});
}

// The child fills its error pipe before it writes a byte of output: reading the output first
// would wait for ever. Far more than the bound is written, so the rest must be drained too.
TEST(Process, ChildOutputReadsBothPipesTogetherAndKeepsTheBound) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.argv = {"sh", "-c",
                  "head -c 1000000 /dev/zero | tr '\\0' e >&2; head -c 1000000 /dev/zero | tr "
                  "'\\0' o"};
  request.in = Stdio::null();
  request.out = Stdio::pipe();
  request.err = Stdio::pipe();
  auto child = spawn(request);
  ASSERT_TRUE(child) << describe(child.error());
  const ChildOutput output = read_child_output(child->out, child->err, 70000);
  EXPECT_EQ(output.err, std::string(70000, 'e'));
  EXPECT_EQ(output.out, std::string(70000, 'o'));
  EXPECT_FALSE(child->out.is_open());
  EXPECT_FALSE(child->err.is_open());
  EXPECT_EQ(reap_process(child->process).value(), ExitStatus{});
}

TEST(Process, OpenGivesADescriptorThatWaitsForAProcessNotOurChild) {
  // Our own process stands in for a process we did not start: its handle opens and stays unready.
  auto self = open_process(::getpid());
  ASSERT_TRUE(self) << describe(self.error());
  EXPECT_EQ(wait_for_exit(*self, 0ms).value(), false);
  for (const int pid : {0, -1}) {
    const auto opened = open_process(pid);
    ASSERT_FALSE(opened) << pid;
    EXPECT_EQ(opened.error(), (OsError{"pidfd_open", EINVAL, {}})) << pid;
  }
}

TEST(Process, SignalNames) {
  EXPECT_EQ(signal_name(SIGABRT), "SIGABRT");
  EXPECT_EQ(signal_name(SIGKILL), "SIGKILL");
  EXPECT_EQ(signal_name(SIGRTMAX + 5), "SIG" + std::to_string(SIGRTMAX + 5));
}

}  // namespace
}  // namespace qm::platform

#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/spawn.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// cat runs until its input ends, so the test decides when it exits.
SpawnedProcess start_cat() {
  SpawnRequest request;
  request.program = "/bin/cat";
  request.argv = {"cat"};
  request.in = Stdio::pipe();
  request.out = Stdio::null();
  auto process = spawn(request);
  EXPECT_TRUE(process) << process.error();
  return std::move(*process);
}

TEST(Process, WaitSeesTheExitAndReapGivesTheCode) {
  auto cat = start_cat();
  EXPECT_EQ(wait_for_exit(cat.process_fd.fd(), 0ms).value(), false);
  cat.in = platform::File();
  EXPECT_EQ(wait_for_exit(cat.process_fd.fd()).value(), true);
  EXPECT_EQ(reap_process(cat.process_fd.fd()).value(), ExitStatus{});
  // Reaped once and for all: nothing is left to wait for.
  const auto again = reap_process(cat.process_fd.fd());
  ASSERT_FALSE(again);
  EXPECT_THAT(again.error(), HasSubstr("waitid"));
}

TEST(Process, KillEndsTheProcessWithSigkill) {
  auto cat = start_cat();
  ASSERT_TRUE(kill_process(cat.process_fd.fd()));
  EXPECT_EQ(reap_process(cat.process_fd.fd()).value(),
            (ExitStatus{ExitStatus::Kind::kSignaled, SIGKILL}));
}

TEST(Process, KillingAnExitedChildIsNotAnError) {
  auto cat = start_cat();
  cat.in = platform::File();
  ASSERT_TRUE(wait_for_exit(cat.process_fd.fd()).value());
  EXPECT_TRUE(kill_process(cat.process_fd.fd()));
  EXPECT_EQ(reap_process(cat.process_fd.fd()).value(), ExitStatus{});
}

TEST(Process, OpenGivesADescriptorThatWaitsForAProcessNotOurChild) {
  // Our own process stands in for a process we did not start: its pidfd opens and stays unready.
  auto self = open_process(::getpid());
  ASSERT_TRUE(self) << self.error();
  EXPECT_EQ(wait_for_exit(self->fd(), 0ms).value(), false);
  for (const int pid : {0, -1}) EXPECT_FALSE(open_process(pid)) << pid;
}

TEST(Process, SignalNames) {
  EXPECT_EQ(signal_name(SIGABRT), "SIGABRT");
  EXPECT_EQ(signal_name(SIGKILL), "SIGKILL");
  EXPECT_EQ(signal_name(SIGRTMAX + 5), "SIG" + std::to_string(SIGRTMAX + 5));
}

}  // namespace
}  // namespace qm::platform

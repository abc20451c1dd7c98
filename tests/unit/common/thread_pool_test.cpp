#include "common/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

using test::kPatience;

// Holds tasks until opened; opening twice is fine.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Declared after the pool, so a failing test opens the gate before the pool waits for its tasks.
struct OpenOnExit {
  Gate& gate;
  ~OpenOnExit() { gate.open(); }
};

TEST(ThreadPool, LongTasksDoNotStarveAShortOne) {
  Gate release;
  ThreadPool pool;
  OpenOnExit guard{release};
  // More long tasks than the pool starts with.
  for (int i = 0; i < 5; ++i) pool.post([&] { release.wait(); });
  auto short_task = pool.submit([] { return 42; });
  ASSERT_EQ(short_task.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(short_task.get(), 42);
}

TEST(ThreadPool, GrowsUpToTheMaximumThenQueuesAndShrinksToTheMinimum) {
  Gate release;
  ThreadPool pool({.min_threads = 2, .max_threads = 4, .idle_timeout = 20ms});
  OpenOnExit guard{release};
  EXPECT_EQ(pool.thread_count(), 2u);
  std::atomic<int> started = 0;
  for (int i = 0; i < 4; ++i) {
    pool.post([&] {
      ++started;
      release.wait();
    });
  }
  ASSERT_TRUE(test::wait_until([&] { return started == 4; })) << started;
  EXPECT_EQ(pool.thread_count(), 4u);
  auto queued = pool.submit([] { return std::string("ran after the busy ones"); });
  EXPECT_EQ(pool.thread_count(), 4u);
  release.open();
  ASSERT_EQ(queued.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(queued.get(), "ran after the busy ones");
  EXPECT_TRUE(test::wait_until([&] { return pool.thread_count() == 2; })) << pool.thread_count();
  // The workers that stay still take work.
  auto later = pool.submit([] { return 7; });
  ASSERT_EQ(later.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(later.get(), 7);
}

// A worker that has just finished watches the queue instead of sleeping: tasks that arrive while it
// watches, one at a time or several at once from other threads, must all run.
TEST(ThreadPool, EveryTaskRunsWhetherAWatchingOrASleepingWorkerTakesIt) {
  ThreadPool pool({.min_threads = 1, .max_threads = 2, .spin_after_task = 50ms});
  for (int i = 0; i < 200; ++i) {
    auto one = pool.submit([i] { return i; });
    ASSERT_EQ(one.wait_for(kPatience), std::future_status::ready) << i;
    EXPECT_EQ(one.get(), i);
  }
  std::atomic<int> ran = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 50; ++i) pool.post([&] { ++ran; });
    });
  }
  for (auto& poster : posters) poster.join();
  EXPECT_TRUE(test::wait_until([&] { return ran == 200; })) << ran;
  EXPECT_LE(pool.thread_count(), 2u);
}

TEST(ThreadPool, AnEscapingExceptionIsReportedAndTheWorkerGoesOn) {
  std::mutex mutex;
  std::vector<std::string> reported;
  ThreadPool pool(
      {.min_threads = 1, .max_threads = 1, .on_task_exception = [&](std::string_view what) {
         std::lock_guard lock(mutex);
         reported.emplace_back(what);
       }});
  pool.post([] { throw std::runtime_error("task broke"); });
  pool.post([] { throw 5; });
  auto after = pool.submit([] { return 1; });
  ASSERT_EQ(after.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(after.get(), 1);
  std::lock_guard lock(mutex);
  EXPECT_EQ(reported, (std::vector<std::string>{"task broke", "unknown exception"}));
}

TEST(ThreadPool, SubmitHandsAnExceptionToTheFuture) {
  ThreadPool pool;
  auto failing = pool.submit([]() -> int { throw std::runtime_error("job failed"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(ThreadPool, DestroyingDiscardsQueuedTasksAndWaitsForRunningOnes) {
  std::future<int> queued;
  std::atomic<bool> finished = false;
  std::latch started(1);  // both outlive the pool, whose task uses them
  std::latch submitted(1);
  {
    ThreadPool pool({.min_threads = 1, .max_threads = 1});
    pool.post([&] {
      started.count_down();
      submitted.wait();
      // With one worker the queued task cannot run while this one does, so its future only
      // becomes ready when the destructor discards it: this task is still running then. No limit:
      // the destructor is what ends this wait.
      queued.wait();
      finished = true;
    });
    started.wait();
    queued = pool.submit([] { return 1; });
    submitted.count_down();
  }
  EXPECT_TRUE(finished);
  EXPECT_THROW(queued.get(), std::future_error);
}

}  // namespace
}  // namespace qm

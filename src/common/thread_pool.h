#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qm {

// The elastic pool that runs asynchronous commands and blocking jobs. It keeps `min_threads`
// workers, starts another whenever a task arrives and no worker is free (up to `max_threads`, then
// tasks queue in order), and lets workers beyond the minimum end after `idle_timeout` without work.
// Growing on demand is the point: with a fixed small pool one long update would starve the short
// polls queued behind it.
//
// Workers are detached threads sharing the pool's state. The launcher ends with `_exit`, so the
// pool is never destroyed there and nothing may rely on its tasks being joined; the destructor
// exists for tests and short-lived pools: it discards queued tasks that have not started (their
// futures report a broken promise), waits for running ones, and must not run inside a task.
class ThreadPool {
 public:
  struct Options {
    std::size_t min_threads = 2;
    std::size_t max_threads = 64;
    std::chrono::milliseconds idle_timeout{30000};
    // How long one worker that has just finished a task watches for the next before it sleeps.
    std::chrono::microseconds spin_after_task{2000};
    // Called with what() of an exception that escaped a task; the worker then goes on. Tasks
    // should turn their own failures into texts; this is the last line that keeps the process up.
    std::function<void(std::string_view)> on_task_exception;
  };

  ThreadPool();
  explicit ThreadPool(Options options);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  void post(std::function<void()> task);

  // Runs `work` on the pool and hands its result (or exception) to the returned future, for
  // callers that wait for a blocking job.
  template <class F>
  auto submit(F work) -> std::future<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
  }

  // Current number of workers, running or idle.
  std::size_t thread_count() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qm

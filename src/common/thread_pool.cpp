#include "common/thread_pool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace qm {

struct ThreadPool::State {
  explicit State(Options opts) : options(std::move(opts)) {}

  const Options options;
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable worker_gone;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;      // workers asleep, waiting for a task
  std::size_t spinning = 0;  // workers awake, watching for a task (at most one)
  // The queue's length, readable without the mutex by the spinning worker.
  std::atomic<std::size_t> queued{0};
  bool stopping = false;
};

namespace {

void run_task(const ThreadPool::State& state, std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& error) {
    if (state.options.on_task_exception) state.options.on_task_exception(error.what());
  } catch (...) {
    if (state.options.on_task_exception) state.options.on_task_exception("unknown exception");
  }
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Watches the queue without the mutex until a task arrives or `spin` has passed. Called with the
// mutex released; the caller re-checks the queue under the mutex either way.
void watch_queue(const ThreadPool::State& state, std::chrono::microseconds spin) {
  const auto deadline = std::chrono::steady_clock::now() + spin;
  for (unsigned round = 0; state.queued.load(std::memory_order_acquire) == 0; ++round) {
    relax();
    if (round % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return;
  }
}

void work(const std::shared_ptr<ThreadPool::State>& state) {
  std::unique_lock lock(state->mutex);
  bool just_worked = false;
  while (!state->stopping) {
    if (!state->queue.empty()) {
      auto task = std::move(state->queue.front());
      state->queue.pop_front();
      state->queued.store(state->queue.size(), std::memory_order_release);
      lock.unlock();
      run_task(*state, task);
      task = nullptr;  // captured objects die outside the lock
      lock.lock();
      just_worked = true;
      continue;
    }
    // Commands come in runs (the page asks, gets its answer, asks again): one worker that has
    // just finished stays awake for a moment, so the next task starts without waking a
    // sleeping thread, which costs far more than the task on a loaded or virtual machine.
    if (just_worked && state->spinning == 0 && state->options.spin_after_task.count() > 0) {
      just_worked = false;
      ++state->spinning;
      lock.unlock();
      watch_queue(*state, state->options.spin_after_task);
      lock.lock();
      --state->spinning;
      continue;
    }
    just_worked = false;
    ++state->idle;
    const bool woken = state->work_ready.wait_for(lock, state->options.idle_timeout, [&] {
      return state->stopping || !state->queue.empty();
    });
    --state->idle;
    if (!woken && state->threads > state->options.min_threads) break;
  }
  --state->threads;
  state->worker_gone.notify_all();
}

// Called with the mutex held. A failure to start a thread is not fatal: the task stays queued
// for the workers that exist.
void start_worker(const std::shared_ptr<ThreadPool::State>& state) {
  try {
    std::thread([state] { work(state); }).detach();
    ++state->threads;
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): the task stays queued
  }
}

}  // namespace

ThreadPool::ThreadPool() : ThreadPool(Options{}) {}

ThreadPool::ThreadPool(Options options) : state_(std::make_shared<State>(std::move(options))) {
  std::lock_guard lock(state_->mutex);
  for (std::size_t i = 0; i < state_->options.min_threads; ++i) start_worker(state_);
}

ThreadPool::~ThreadPool() {
  std::deque<std::function<void()>> discarded;
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  discarded.swap(state_->queue);
  state_->queued.store(0, std::memory_order_release);
  state_->work_ready.notify_all();
  // Drop the discarded tasks before waiting, outside the lock: their futures report a broken
  // promise at once, and a running task that waits on one of them can finish.
  lock.unlock();
  discarded.clear();
  lock.lock();
  state_->worker_gone.wait(lock, [&] { return state_->threads == 0; });
}

void ThreadPool::post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->queue.push_back(std::move(task));
    state_->queued.store(state_->queue.size(), std::memory_order_release);
    // Each free worker (asleep or spinning) takes one queued task; a task beyond those needs a
    // new worker now, not whenever a busy one finishes.
    const std::size_t free_workers = state_->idle + state_->spinning;
    if (state_->queue.size() > free_workers && state_->threads < state_->options.max_threads) {
      start_worker(state_);
    }
    // The spinning worker takes the first task on its own; a sleeping one must be woken.
    wake = state_->queue.size() > state_->spinning;
  }
  // Woken after the unlock, the worker finds the mutex free instead of sleeping on it again.
  if (wake) state_->work_ready.notify_one();
}

std::size_t ThreadPool::thread_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

}  // namespace qm

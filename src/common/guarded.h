#pragma once

#include <mutex>
#include <utility>

namespace qm {

// A value behind its own lock, shared by handle between the threads that read and change it.
// Every access copies or changes the whole value at once, so a reader never sees half of a change.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void replace(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

  // Runs `change` on the value under the lock, so a check and a change are one step, and returns
  // what `change` returns. `change` must not take another lock unless every caller takes the two
  // in the same order.
  template <class F>
  decltype(auto) update(F&& change) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(change)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace qm

/*
 * lock draws the next ticket and waits until serving_ equals it; unlock advances serving_ and
 * wakes every waiter so the next ticket proceeds.
 */
#include "device/fifo_lock.h"

namespace qm::device {

void FifoLock::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_.wait(guard, [&] { return serving_ == ticket; });
}

void FifoLock::unlock() {
  {
    std::lock_guard guard(mutex_);
    ++serving_;
  }
  turn_.notify_all();
}

std::uint64_t FifoLock::occupancy() {
  std::lock_guard guard(mutex_);
  return next_ticket_ - serving_;
}

}  // namespace qm::device

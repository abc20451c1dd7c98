#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qm::device {

// A lock handed out strictly in the order it was asked for (a ticket lock). std::mutex gives no
// such promise, and device operations must run first come, first served.
class FifoLock {
 public:
  void lock();
  void unlock();
  // How many holders and waiters there are right now.
  std::uint64_t occupancy();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace qm::device

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm::e2e {

// The pushed events, kept in order as Server-Sent Event frames; every stream reads on from the
// point where it joined.
class EventHub {
 public:
  void publish(std::string_view event, const std::string& payload_json);
  std::size_t size() const;
  // The frame at `cursor`, waiting at most `patience` for it; false when none came (or the hub
  // closed).
  bool next(std::size_t& cursor, std::string& frame, std::chrono::milliseconds patience);
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> frames_;
  bool closed_ = false;
};

}  // namespace qm::e2e

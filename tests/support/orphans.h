#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/process.h"

namespace qm::test {

// Makes this process the reaper of its orphaned descendants (PR_SET_CHILD_SUBREAPER), so a test
// can wait for processes that its children started and left behind (an update helper, the
// launcher a helper started) and end them. On destruction every child still there is killed, by
// its id, and reaped, and so is every one they leave to this process as they die.
class AdoptedOrphans {
 public:
  AdoptedOrphans();
  ~AdoptedOrphans();
  AdoptedOrphans(const AdoptedOrphans&) = delete;
  AdoptedOrphans& operator=(const AdoptedOrphans&) = delete;

  // Reaps children as they end until one whose kernel name (the first 15 bytes of its program's
  // file name) is `name` has ended; its exit status, or nothing after `patience`.
  std::optional<platform::ExitStatus> wait_for(const std::string& name,
                                               std::chrono::milliseconds patience);
  // Reaps children as they end, those this process started itself included, until it has none
  // left: every process that it or its descendants started has then ended (an orphan is handed
  // over before the parent that left it ends). False when some still run after `patience`.
  bool wait_for_all(std::chrono::milliseconds patience);
};

}  // namespace qm::test

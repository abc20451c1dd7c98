/*
 * Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and in threads it starts afterwards,
 * and returns that set.
 */
#include "tests/support/stop_signals.h"

#include <pthread.h>

namespace qm::test {

sigset_t block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  return stop_signals;
}

}  // namespace qm::test

#pragma once

#include <signal.h>

namespace qm::test {

// Blocks SIGINT, SIGTERM and SIGHUP, the signals that end a helper program (Ctrl+C, kill, a closed
// terminal), in the calling thread and so in every thread it starts afterwards, and returns them
// for sigwait. A program that ends cleanly on them (removing its temporary folders) takes them in
// one thread of its own, never in a server thread, and one that comes early waits until then.
sigset_t block_stop_signals();

}  // namespace qm::test

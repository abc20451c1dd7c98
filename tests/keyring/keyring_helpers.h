#pragma once

#include <string>

namespace qm::test {

// Locks every collection of the Secret Service. It cannot be unlocked again without a dialog,
// so a test binary that calls this runs alone.
void lock_keyring();

// How many items the Secret Service holds under `target` in the launcher's schema, locked ones
// included, without unlocking anything.
int count_items(const std::string& target);

// Records every unlock dialog the keyring daemon asks for from now on: the test takes the bus
// name of the desktop's dialog service, and answers every request with an error, which the
// daemon reports as a dismissed dialog.
void watch_prompts();
int prompts_seen();

}  // namespace qm::test

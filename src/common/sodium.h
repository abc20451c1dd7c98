#pragma once

namespace qm {

// Initialises libsodium once per process (thread-safe); every user of libsodium calls it first.
// A failure (no usable random source) leaves the launcher unable to do anything safely, so it is
// treated as a bug and throws.
void ensure_sodium();

}  // namespace qm

#pragma once

#include <cstdint>
#include <span>

namespace qm {

// Initialises libsodium once per process (thread-safe); every user of libsodium calls it first.
// A failure (no usable random source) leaves the launcher unable to do anything safely, so it is
// treated as a bug and throws.
void ensure_sodium();

// Fills `out` with bytes from the system's secure random source.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace qm

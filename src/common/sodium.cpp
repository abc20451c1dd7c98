#include "common/sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace qm {

void ensure_sodium() {
  // A function-local static is initialised exactly once even when threads race to it.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

void random_bytes(std::span<std::uint8_t> out) {
  ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

}  // namespace qm

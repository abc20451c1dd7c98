#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/encoding.h"
#include "common/sodium.h"

namespace qm::fuzz {

// An Ed25519 key pair made from a fixed seed, so that the targets can sign what the fuzzer
// writes and let it past the signature check to the rules behind it.
class Signer {
 public:
  explicit Signer(std::uint8_t seed_byte) {
    ensure_sodium();
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    seed.fill(seed_byte);
    crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
  }

  const std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES>& public_key() const {
    return public_key_;
  }

  // The signature of `text` as signed documents carry it: 128 lower-case hex digits.
  std::string sign(std::string_view text) const {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         secret_key_.data());
    return hex_encode(signature);
  }

 private:
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
};

}  // namespace qm::fuzz

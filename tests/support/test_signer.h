#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::test {

// An Ed25519 release signer for tests: a key pair made at run time, so no test ever holds the
// product's key, and signatures written the way release documents carry them (128 lower-case
// hexadecimal characters).
class TestSigner {
 public:
  TestSigner();  // a fresh random key pair
  explicit TestSigner(const std::array<std::uint8_t, 32>& seed);

  // The deterministic RFC 8032 signature of `text`.
  std::string sign(std::string_view text) const;

  // Another valid signature of `text`, different on every call: the nonce is random instead of
  // derived from the key and the text. Ed25519 verifiers cannot tell it from the standard one,
  // which lets a test present the same document under a different signature text.
  std::string sign_with_random_nonce(std::string_view text) const;

  // A signature whose R is the identity point (small order) and whose S = k*a still satisfies
  // the equation [S]B - [k]A = R: only a verifier that refuses small-order R turns it away.
  std::string forge_with_identity_r(std::string_view text) const;

  std::string public_key_hex() const;  // 64 lower-case hexadecimal characters
  const std::array<std::uint8_t, 32>& public_key() const { return public_key_; }

  // The secret scalar a (public key = [a]B), reduced modulo L, for tests that build signatures
  // by hand.
  std::array<std::uint8_t, 32> secret_scalar() const;

 private:
  std::array<std::uint8_t, 32> seed_{};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

}  // namespace qm::test

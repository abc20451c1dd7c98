/*
 * Signs Ed25519 test releases with libsodium. Each signer derives its key pair from a 32-byte seed
 * and keeps the seed so that secret_scalar can rebuild the scalar a. The two non-standard signers
 * each compute the verifier's challenge k through the shared challenge helper and then assemble
 * R||S by hand.
 */
#include "tests/support/test_signer.h"

#include <sodium.h>

#include <stdexcept>

#include "common/encoding.h"
#include "common/sodium.h"

namespace qm::test {
namespace {

using Scalar = std::array<std::uint8_t, 32>;

// k = SHA-512(R || A || text) reduced modulo L, as the verifier computes it.
Scalar challenge(const Scalar& r_point, const Scalar& public_key, std::string_view text) {
  // The hash input order R, then A, then the text must match the verifier's order exactly, or k
  // differs and no hand-built signature verifies.
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, r_point.data(), r_point.size());
  crypto_hash_sha512_update(&state, public_key.data(), public_key.size());
  crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                            text.size());
  std::array<std::uint8_t, 64> hash{};
  crypto_hash_sha512_final(&state, hash.data());
  Scalar k{};
  // The 64-byte digest is reduced to a 32-byte scalar below L, which is the form the scalar_mul
  // and scalar_add calls expect.
  crypto_core_ed25519_scalar_reduce(k.data(), hash.data());
  return k;
}

}  // namespace

// sodium must be ready before randombytes_buf runs. The fresh seed then goes through the seeded
// constructor, so both constructors derive keys the same way.
TestSigner::TestSigner() {
  ensure_sodium();
  randombytes_buf(seed_.data(), seed_.size());
  *this = TestSigner(seed_);
}

TestSigner::TestSigner(const std::array<std::uint8_t, 32>& seed) : seed_(seed) {
  ensure_sodium();
  if (crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed_.data()) != 0)
    throw std::runtime_error("key pair");
}

std::string TestSigner::sign(std::string_view text) const {
  std::array<std::uint8_t, 64> signature{};
  // nullptr skips reporting the signature length, which is always 64 bytes here.
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       secret_key_.data());
  // 64 bytes become 128 hexadecimal characters.
  return hex_encode(signature);
}

std::array<std::uint8_t, 32> TestSigner::secret_scalar() const {
  // RFC 8032 5.1.5: the low half of SHA-512(seed), clamped; reduced so scalar arithmetic may
  // take it.
  std::array<std::uint8_t, 64> hash{};
  crypto_hash_sha512(hash.data(), seed_.data(), seed_.size());
  hash[0] &= 248;
  hash[31] &= 127;
  hash[31] |= 64;
  std::array<std::uint8_t, 64> wide{};
  // Only the clamped low 32 bytes are copied, and the high 32 stay zero, because scalar_reduce
  // takes a 64-byte input.
  std::copy(hash.begin(), hash.begin() + 32, wide.begin());
  Scalar a{};
  crypto_core_ed25519_scalar_reduce(a.data(), wide.data());
  return a;
}

std::string TestSigner::sign_with_random_nonce(std::string_view text) const {
  // R = [r]B, S = r + k*a (mod L): the verifier's equation [S]B - [k]A = R holds for any r.
  Scalar r{};
  // r is drawn uniformly below L, so each call yields a different R and S for the same text.
  crypto_core_ed25519_scalar_random(r.data());
  Scalar r_point{};
  // noclamp keeps r unchanged; clamping would alter the scalar, and S = r + k*a would then not
  // match R.
  if (crypto_scalarmult_ed25519_base_noclamp(r_point.data(), r.data()) != 0)
    throw std::runtime_error("nonce point");
  const Scalar k = challenge(r_point, public_key_, text);
  Scalar ka{};
  crypto_core_ed25519_scalar_mul(ka.data(), k.data(), secret_scalar().data());
  Scalar s{};
  crypto_core_ed25519_scalar_add(s.data(), r.data(), ka.data());

  std::array<std::uint8_t, 64> signature{};
  // Signature layout is R in bytes 0 to 31, then S in bytes 32 to 63.
  std::copy(r_point.begin(), r_point.end(), signature.begin());
  std::copy(s.begin(), s.end(), signature.begin() + 32);
  return hex_encode(signature);
}

std::string TestSigner::forge_with_identity_r(std::string_view text) const {
  Scalar identity{};
  // The encoding with its first byte 1 and the rest zero is the identity point, which is R with r
  // = 0.
  identity[0] = 1;
  const Scalar k = challenge(identity, public_key_, text);
  Scalar s{};
  // With r = 0, S reduces to k*a, so [S]B - [k]A yields the identity and matches R.
  crypto_core_ed25519_scalar_mul(s.data(), k.data(), secret_scalar().data());
  std::array<std::uint8_t, 64> signature{};
  std::copy(identity.begin(), identity.end(), signature.begin());
  std::copy(s.begin(), s.end(), signature.begin() + 32);
  return hex_encode(signature);
}

std::string TestSigner::public_key_hex() const { return hex_encode(public_key_); }

}  // namespace qm::test

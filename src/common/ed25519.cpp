#include "common/ed25519.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "common/sodium.h"

namespace qm {
namespace {

constexpr std::string_view kKeyLength = "public key is not 32 bytes";
constexpr std::string_view kNotAPoint = "public key is not a curve point";

// The encoding of the base point B.
constexpr std::array<std::uint8_t, 32> kBasePoint = {
    0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
    0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};

// libsodium's crypto_core_ed25519_is_valid_point also refuses small-order points and points
// outside the prime-order subgroup, which are curve points all the same. Adding B decodes both
// operands and checks that they lie on the curve, and nothing more.
bool is_curve_point(const std::array<std::uint8_t, 32>& encoding) {
  std::array<std::uint8_t, 32> sum{};
  return crypto_core_ed25519_add(sum.data(), encoding.data(), kBasePoint.data()) == 0;
}

}  // namespace

Result<Ed25519PublicKey> parse_public_key(std::span<const std::uint8_t> bytes) {
  ensure_sodium();
  if (bytes.size() != crypto_sign_PUBLICKEYBYTES) return fail(kKeyLength);
  Ed25519PublicKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
  if (!is_curve_point(key.bytes)) return fail(kNotAPoint);
  return key;
}

// libsodium's verify (1.0.18, built without ED25519_COMPAT) is the strict form: it refuses
// S >= L, small-order R and keys, non-canonical key encodings, and compares the encoding of
// [S]B - [k]A with R without the cofactor. The tests hold it to each of these.
bool verify(const Ed25519PublicKey& key, std::span<const std::uint8_t> message,
            const Ed25519Signature& signature) {
  ensure_sodium();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.bytes.data()) == 0;
}

}  // namespace qm

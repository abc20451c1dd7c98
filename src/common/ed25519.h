#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/result.h"

namespace qm {

// An Ed25519 public key that decodes to a point of the curve. Points of small order (the
// identity among them) are points too and are accepted here; verify() then refuses every
// signature under them. So a key made of garbage is told apart from a weak key: the first is a
// broken configuration, the second just never verifies anything.
struct Ed25519PublicKey {
  std::array<std::uint8_t, 32> bytes{};
  bool operator==(const Ed25519PublicKey&) const = default;
};

using Ed25519Signature = std::array<std::uint8_t, 64>;

// Fails (with an internal text) when `bytes` is not 32 bytes long or does not decode to a point
// of the curve.
Result<Ed25519PublicKey> parse_public_key(std::span<const std::uint8_t> bytes);

// Strict Ed25519 (RFC 8032 with the strict rules): S must be below the group order L, R must
// decode to a point, neither R nor the key may have small order, and the encoding of
// [S]B - [k]A must equal R byte for byte (no multiplication by the cofactor). So each message
// has no second valid signature made from one by arithmetic on S, and no weak key or R lets a
// forged signature through.
bool verify(const Ed25519PublicKey& key, std::span<const std::uint8_t> message,
            const Ed25519Signature& signature);

}  // namespace qm

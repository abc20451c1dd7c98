/*
 * Tests strict Ed25519 verification and public key parsing, using a test signer and libsodium
 * primitives. A rule table pairs keys, texts and signatures with the expected verdict, covering
 * malleated, forged and small-order cases. A second test proves that those forged inputs satisfy
 * the plain verification equation, so their refusal must come from the strict checks. Key parsing
 * is checked to accept the listed curve points, small-order ones included, and to refuse only
 * non-points and wrong lengths, which leaves weak keys to be refused at verification. A last test
 * ties the test signer to a published vector.
 */
#include "common/ed25519.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "common/encoding.h"
#include "tests/support/test_signer.h"

namespace qm {
namespace {

constexpr std::string_view kText = R"({"files":[],"sequence":1})";

// Both helpers unwrap with value(), so they assume well-formed hex of exactly the right length.
Ed25519Signature signature_of(const std::string& hex) { return hex_decode_fixed<64>(hex).value(); }

Ed25519PublicKey key_of(std::string_view hex) {
  return parse_public_key(hex_decode_fixed<32>(hex).value()).value();
}

// S + L, which reduces to the same scalar: a malleated copy of a valid signature.
Ed25519Signature with_s_plus_l(Ed25519Signature signature) {
  static constexpr std::uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                          0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                          0,    0,    0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0x10};
  // Adds the table to the upper 32 bytes, which hold S, byte by byte as little-endian numbers, and
  // drops any carry out of the last byte. For example, a byte 0x80 plus a table byte 0x90 gives
  // 0x110, which is stored as 0x10 with carry 1.
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = signature[32 + i] + kL[i] + carry;
    signature[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  return signature;
}

constexpr std::string_view kIdentity =
    "0100000000000000000000000000000000000000000000000000000000000000";
constexpr std::string_view kOrderTwo =
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";
constexpr std::string_view kOrderEight =
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05";

TEST(Ed25519Verify, StrictRuleTable) {
  const test::TestSigner signer;
  const Ed25519PublicKey key = parse_public_key(signer.public_key()).value();
  // sign is deterministic, unlike sign_with_random_nonce, as a later test checks; both forms must
  // verify.
  const Ed25519Signature valid = signature_of(signer.sign(kText));

  Ed25519Signature flipped = valid;
  // Flipping one bit inside R must break verification.
  flipped[10] ^= 0x01;
  // A zero signature under a small-order key satisfies [0]B - [k]A = R = identity whenever k*A
  // vanishes; a verifier that let small-order keys in would accept it.
  Ed25519Signature identity_r_zero_s{};
  identity_r_zero_s[0] = 1;

  // Each row carries a name so that a failed expectation reports which case it was; verifies is
  // the verdict expected from verify.
  const struct {
    std::string name;
    Ed25519PublicKey key;
    std::string_view text;
    Ed25519Signature signature;
    bool verifies;
  } cases[] = {
      {"valid", key, kText, valid, true},
      {"random_nonce", key, kText, signature_of(signer.sign_with_random_nonce(kText)), true},
      {"other_text", key, R"({"files":[],"sequence":2})", valid, false},
      {"flipped_bit", key, kText, flipped, false},
      {"s_plus_l", key, kText, with_s_plus_l(valid), false},
      {"small_order_r", key, kText, signature_of(signer.forge_with_identity_r(kText)), false},
      {"identity_key", key_of(kIdentity), kText, identity_r_zero_s, false},
      {"order_two_key", key_of(kOrderTwo), kText, identity_r_zero_s, false},
      {"order_eight_key", key_of(kOrderEight), kText, identity_r_zero_s, false},
      {"other_key", parse_public_key(test::TestSigner().public_key()).value(), kText, valid, false},
  };
  for (const auto& c : cases) {
    // The case name is streamed after the expectation so that a failing row is identified in the
    // output.
    EXPECT_EQ(verify(c.key, as_bytes(c.text), c.signature), c.verifies) << c.name;
  }
}

TEST(Ed25519Verify, ForgeriesWouldPassANonStrictEquation) {
  // Guards the table above: the malleated and forged signatures really satisfy the plain
  // equation, so only the strict checks refuse them. S+L reduces to the valid S.
  const test::TestSigner signer;
  const Ed25519Signature valid = signature_of(signer.sign(kText));
  const Ed25519Signature malleated = with_s_plus_l(valid);
  // The reduce call takes 64 bytes, so S is copied into the low half of a zeroed 64-byte buffer
  // before being reduced modulo the group order.
  std::array<std::uint8_t, 64> wide{};
  std::copy(malleated.begin() + 32, malleated.end(), wide.begin());
  std::array<std::uint8_t, 32> reduced{};
  crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
  // The reduced scalar equals the valid S while the signature bytes differ, so a verifier that
  // reduced S instead of refusing it would accept a second encoding of the same signature.
  EXPECT_TRUE(std::equal(reduced.begin(), reduced.end(), valid.begin() + 32));
  EXPECT_NE(malleated, valid);

  // Identity R: [S]B - [k]A is the identity exactly when [S]B = [k]A.
  const Ed25519Signature forged = signature_of(signer.forge_with_identity_r(kText));
  // k is rebuilt the usual Ed25519 way: SHA-512 over R, then the public key, then the text,
  // reduced to a scalar.
  std::array<std::uint8_t, 64> hash{};
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, forged.data(), 32);
  crypto_hash_sha512_update(&state, signer.public_key().data(), 32);
  crypto_hash_sha512_update(&state, as_bytes(kText).data(), kText.size());
  crypto_hash_sha512_final(&state, hash.data());
  std::array<std::uint8_t, 32> k{};
  crypto_core_ed25519_scalar_reduce(k.data(), hash.data());
  std::array<std::uint8_t, 32> s_b{};
  std::array<std::uint8_t, 32> k_a{};
  // The noclamp forms multiply by the scalar exactly as given, where the clamping forms would
  // alter it; both return 0 on success, so the asserts guard the comparison below.
  ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(s_b.data(), forged.data() + 32), 0);
  ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(k_a.data(), k.data(), signer.public_key().data()), 0);
  // Equal points mean that [S]B - [k]A is the identity, which is exactly the R the forgery claims.
  EXPECT_EQ(s_b, k_a);
}

TEST(Ed25519Verify, TwoSignaturesOfOneTextDifferAndBothVerify) {
  const test::TestSigner signer;
  const std::string first = signer.sign_with_random_nonce(kText);
  const std::string second = signer.sign_with_random_nonce(kText);
  // Random nonces make two signatures of one text differ from each other and from the
  // deterministic signature.
  EXPECT_NE(first, second);
  EXPECT_NE(first, signer.sign(kText));
  const auto key = parse_public_key(signer.public_key()).value();
  EXPECT_TRUE(verify(key, as_bytes(kText), signature_of(first)));
  EXPECT_TRUE(verify(key, as_bytes(kText), signature_of(second)));
}

struct KeyCase {
  std::string name;
  std::string hex;
  std::string error;  // empty: a point
};

class ParsePublicKey : public testing::TestWithParam<KeyCase> {};

// Lets gtest print the case name for a failing parameter instead of the whole struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ParsePublicKey, TellsANonPointFromAWeakPoint) {
  const KeyCase& c = GetParam();
  // hex_decode is unwrapped directly, so each hex string in the table must be valid; the length
  // errors come from parse_public_key.
  const auto key = parse_public_key(hex_decode(c.hex).value());
  if (c.error.empty()) {
    EXPECT_TRUE(key.has_value()) << key.error();
  } else {
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), c.error);
  }
}

// The last argument names each instantiated test after its case, so the names must be unique and
// usable as test names.
INSTANTIATE_TEST_SUITE_P(
    Keys, ParsePublicKey,
    testing::Values(KeyCase{"base_point",
                            "5866666666666666666666666666666666666666666666666666666666666666", ""},
                    KeyCase{"identity", std::string(kIdentity), ""},
                    KeyCase{"order_two", std::string(kOrderTwo), ""},
                    KeyCase{"order_four", std::string(64, '0'), ""},
                    KeyCase{"order_eight", std::string(kOrderEight), ""},
                    // y = 2 has no x on the curve.
                    KeyCase{"not_a_point",
                            "0200000000000000000000000000000000000000000000000000000000000000",
                            "public key is not a curve point"},
                    KeyCase{"short", std::string(62, '0'), "public key is not 32 bytes"},
                    KeyCase{"long", std::string(66, '0'), "public key is not 32 bytes"}),
    [](const auto& info) { return info.param.name; });

TEST(ParsePublicKey, AcceptsAPointOutsideThePrimeOrderSubgroup) {
  // A + T with T of order two is a curve point, though no honest key; it must reach the
  // signature check rather than be called "not a key".
  const test::TestSigner signer;
  const auto order_two = hex_decode_fixed<32>(kOrderTwo).value();
  std::array<std::uint8_t, 32> mixed{};
  // The add returns 0 on success; the sum is a valid point encoding that carries an order-two
  // part.
  ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), signer.public_key().data(), order_two.data()), 0);
  const auto key = parse_public_key(mixed);
  ASSERT_TRUE(key.has_value()) << key.error();
  // An honest signature made for the original key must not verify under the mixed key.
  EXPECT_FALSE(verify(*key, as_bytes(kText), signature_of(signer.sign(kText))));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// RFC 8032 section 7.1, test 1 (empty message).
TEST(TestSigner, MatchesTheRfcVectorAndWritesLowerCaseHex) {
  // A signer built from a fixed seed is deterministic, so its key and its signature over the empty
  // text can be compared as lower-case hex.
  const auto seed =
      hex_decode_fixed<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
          .value();
  const test::TestSigner signer(seed);
  EXPECT_EQ(signer.public_key_hex(),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string signature = signer.sign("");
  EXPECT_EQ(signature,
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
            "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  // An empty byte span is passed as the text, matching the empty message signed above.
  EXPECT_TRUE(verify(key_of(signer.public_key_hex()), {}, signature_of(signature)));
}

}  // namespace
}  // namespace qm

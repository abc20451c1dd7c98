/*
 * Checks SHA-256 and MD5 against known digests, and checks the streaming SHA-256 hasher against
 * the one-shot function. The streaming test feeds a million bytes in pieces of growing size and
 * then reuses the same hasher, expecting finish to reset it.
 */
#include "common/hash.h"

#include <gtest/gtest.h>

#include <string>

#include "common/encoding.h"

namespace qm {
namespace {

// FIPS 180-2 and RFC 1321 vectors.
TEST(Sha256, KnownVectors) {
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(as_bytes("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_encode(sha256(as_bytes(std::string(1000000, 'a')))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Md5, KnownVectors) {
  EXPECT_EQ(hex_encode(md5({})), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex_encode(md5(as_bytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Sha256Streaming, PiecesGiveTheDigestOfTheWholeAndThenStartOver) {
  const std::string text(1000000, 'a');
  Sha256 hasher;
  // Step sizes run 1, 4, 13, 40 and so on, so the pieces cross block boundaries at uneven points;
  // substr clips the last piece at the end of the text.
  for (std::size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 + 1) {
    hasher.update(as_bytes(std::string_view(text).substr(at, step)));
  }
  EXPECT_EQ(hex_encode(hasher.finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // After finish the hasher starts over, so the next digest covers only abc, and a finish with no
  // input gives the digest of empty input.
  hasher.update(as_bytes("abc"));
  EXPECT_EQ(hasher.finish(), sha256(as_bytes("abc")));
  EXPECT_EQ(hasher.finish(), sha256({}));
}

}  // namespace
}  // namespace qm

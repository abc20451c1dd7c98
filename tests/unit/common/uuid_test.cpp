#include "common/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/encoding.h"

namespace qm {
namespace {

constexpr std::string_view kCanonical = "0f8fad5b-d9cb-469f-a165-70867728950e";

class ParseUuidForms : public testing::TestWithParam<std::string> {};

TEST_P(ParseUuidForms, ReadsTheSameUuid) {
  const auto uuid = parse_uuid(GetParam());
  ASSERT_TRUE(uuid.has_value()) << GetParam();
  EXPECT_EQ(uuid->to_string(), kCanonical);
}

INSTANTIATE_TEST_SUITE_P(Forms, ParseUuidForms,
                         testing::Values("0f8fad5bd9cb469fa16570867728950e",
                                         "0F8FAD5BD9CB469FA16570867728950E",
                                         "0f8fad5b-d9cb-469f-a165-70867728950e",
                                         "0F8FAD5B-d9cb-469F-A165-70867728950e",
                                         "{0f8fad5b-d9cb-469f-a165-70867728950e}",
                                         "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
                                         "URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e",
                                         "Urn:Uuid:0f8fad5b-d9cb-469f-a165-70867728950e"));

class ParseUuidRefuses : public testing::TestWithParam<std::string> {};

TEST_P(ParseUuidRefuses, OtherTexts) {
  const auto uuid = parse_uuid(GetParam());
  ASSERT_FALSE(uuid.has_value()) << GetParam();
  EXPECT_EQ(uuid.error(), "invalid UUID");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseUuidRefuses,
    testing::Values("", "0f8fad5bd9cb469fa16570867728950", "0f8fad5bd9cb469fa16570867728950e0",
                    "0f8fad5b-d9cb-469f-a16570867728950e", "0f8fad5b-d9cb-469f-a165-70867728950g",
                    "0f8fad5bd-9cb-469f-a165-70867728950e", "{0f8fad5bd9cb469fa16570867728950e}",
                    "{0f8fad5b-d9cb-469f-a165-70867728950e",
                    "(0f8fad5b-d9cb-469f-a165-70867728950e)",
                    "urn:uuid:0f8fad5bd9cb469fa16570867728950e",
                    "urn:uuid:{0f8fad5b-d9cb-469f-a165-70867728950e}",
                    "urn-uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
                    "urn:uuid:", " 0f8fad5b-d9cb-469f-a165-70867728950e",
                    "0f8fad5b-d9cb-469f-a165-70867728950e\n",
                    "+f8fad5b-d9cb-469f-a165-70867728950e"));

TEST(RandomUuid, IsVersion4WithTheRfcVariantAndDiffers) {
  std::set<Uuid> seen;
  for (int i = 0; i < 64; ++i) {
    const Uuid uuid = random_uuid();
    const std::string text = uuid.to_string();
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(parse_uuid(text).value(), uuid);
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 64u);
}

// Values from Java's UUID.nameUUIDFromBytes semantics (MD5, version 3, RFC variant), computed
// independently with Python's hashlib and uuid.UUID(bytes=..., version=3).
TEST(NameUuidFromBytes, MatchesJava) {
  EXPECT_EQ(name_uuid_from_bytes(as_bytes("OfflinePlayer:Notch")).to_string(),
            "b50ad385-829d-3141-a216-7e7d7539ba7f");
  EXPECT_EQ(name_uuid_from_bytes(as_bytes("OfflinePlayer:Игрок")).to_string(),
            "770c6db4-4435-39fa-8907-9b7f4fb309b1");
  EXPECT_EQ(name_uuid_from_bytes({}).to_string(), "d41d8cd9-8f00-3204-a980-0998ecf8427e");
}

}  // namespace
}  // namespace qm

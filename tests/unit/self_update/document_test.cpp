/*
 * Checks how a signed launcher update envelope is parsed and verified. The signature covers the
 * canonical JSON of the manifest, not the received bytes. The key is checked before the
 * signature's form, and the manifest's schema, its version and sequence against the receipt and
 * running build, and its installer address, size and digest are all enforced. The fixture signs
 * every manifest with a test signer whose public key is in the config, so the rule tables can fail
 * for one reason at a time.
 */
#include "self_update/document.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/json_write.h"
#include "self_update/messages.h"
#include "tests/support/test_config.h"
#include "tests/support/test_signer.h"
#include "tests/support/update/test_release.h"

namespace qm::self_update {
namespace {

namespace msg = messages;
using nlohmann::json;

// 64 lowercase hex characters, the accepted digest form.
const std::string kDigest = std::string(64, 'a');

// Adds the group order L to the little-endian scalar S (the second half of the signature): the
// same point arithmetic, a non-canonical encoding.
std::string add_group_order(const std::string& signature_hex) {
  static constexpr std::array<std::uint8_t, 32> kL = {
      0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
      0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  Bytes bytes = hex_decode(signature_hex).value();
  unsigned carry = 0;
  // The sum is applied to bytes 32 to 63 only, lowest byte first, and a carry out of the top byte
  // is dropped.
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = bytes[32 + i] + kL[i] + carry;
    bytes[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  return hex_encode(bytes);
}

class UpdateDocument : public ::testing::Test {
 protected:
  UpdateDocument() {
    config_ = test::make_config("https://api.example.test/");
    // A trailing CRLF on the configured key must still be read by update_key.
    config_.release_public_key = signer_.public_key_hex() + "\r\n";
  }

  // With the defaults this manifest is valid against current version 0.1.23 and an empty receipt.
  json manifest(const std::string& version = "0.1.24", std::uint64_t sequence = 6) const {
    return {{"schemaVersion", 1},
            {"kind", "launcher"},
            {"version", version},
            {"sequence", sequence},
            {"installerUrl", canonical_installer_url(config_, version)},
            {"size", 1000},
            {"sha256", kDigest},
            {"mandatory", false},
            {"approved", true}};
  }

  Envelope signed_envelope(const json& m) const {
    return parse_envelope(test::sign_envelope(m, signer_)).value();
  }

  // Each manifest is freshly signed, so any failure comes from the manifest rules, not the
  // signature.
  Result<Manifest> check(const json& m, const Receipt& receipt = {},
                         const std::string& current = "0.1.23", bool post_install = false) const {
    const Envelope envelope = signed_envelope(m);
    return verify_update_envelope(envelope, current, receipt, update_key(config_).value(),
                                  post_install, config_);
  }

  Config config_;
  test::TestSigner signer_;
};

TEST_F(UpdateDocument, SignedTextIsTheSortedCompactManifest) {
  // Keys are sorted, the text is compact, raw UTF-8 and '/' are kept as they are, and control
  // characters stay escaped.
  const json m = json::parse(
      "{\"version\":\"0.1.24\",\"kind\":\"launcher\",\"note\":\"\xd0\x9f/\\u0001\\t\"}");
  EXPECT_EQ(canonical_json(m).value(),
            "{\"kind\":\"launcher\",\"note\":\"\xd0\x9f/\\u0001\\t\",\"version\":\"0.1.24\"}");
  // The base URL's trailing slash is not doubled when the versioned path is appended.
  EXPECT_EQ(canonical_installer_url(config_, "0.1.24"),
            "https://api.example.test/launcher/versions/0.1.24/"
            "QUELMARIN-Launcher-linux-x86_64-setup.run");
}

TEST_F(UpdateDocument, SignatureCoversTheCanonicalTextNotTheReceivedBytes) {
  // Keys in shuffled order, extra spaces and a repeated "version" key, unlike the canonical text.
  const std::string received =
      "{\"manifest\": {\"version\":\"0.1.23\", \"approved\":true, \"version\":\"0.1.24\","
      " \"sha256\":\"" +
      kDigest +
      "\", \"size\":1000, \"sequence\":6, \"schemaVersion\":1,"
      " \"mandatory\":false, \"kind\":\"launcher\", \"installerUrl\":\"" +
      canonical_installer_url(config_, "0.1.24") + "\"}, \"signature\":\"";
  const std::string canonical = canonical_json(manifest()).value();
  const auto key = update_key(config_).value();
  // A signature over the canonical form of manifest() verifies against the shuffled bytes.
  const Envelope sorted = parse_envelope(received + signer_.sign(canonical) + "\"}").value();
  const auto verified = verify_update_envelope(sorted, "0.1.23", {}, key, false, config_);
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified->version, "0.1.24");  // the last of the repeated key

  // Offset 13 is the manifest's opening brace after the 13-character prefix {"manifest": ; a
  // length of find() minus 12 reaches one past the closing brace's index, so the brace is
  // included. Signing those raw bytes must fail.
  const std::string raw_manifest = received.substr(13, received.find("}, \"signature\"") - 12);
  const Envelope raw = parse_envelope(received + signer_.sign(raw_manifest) + "\"}").value();
  EXPECT_EQ(verify_update_envelope(raw, "0.1.23", {}, key, false, config_).error(),
            msg::kSignatureInvalid);
}

TEST_F(UpdateDocument, SignatureAndKeyTable) {
  const std::string canonical = canonical_json(manifest()).value();
  const std::string good = signer_.sign(canonical);
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto key = update_key(config_).value();
  std::array<std::uint8_t, 32> identity{};
  identity[0] = 1;
  std::array<std::uint8_t, 32> not_a_point{};
  not_a_point[0] = 2;  // y = 2 has no x on the curve
  const test::TestSigner other;

  struct Case {
    std::string signature;
    std::array<std::uint8_t, 32> key;
    std::string_view expected;  // empty: verifies
  };
  // Rows cover a non-canonical S, a forged R, a hand-made signature against a degenerate key and a
  // foreign signer, all kSignatureInvalid. Uppercase hex and lengths one byte short or long give
  // kBadSignatureForm.
  const std::vector<Case> cases = {
      {good, key, ""},
      {add_group_order(good), key, msg::kSignatureInvalid},
      {signer_.forge_with_identity_r(canonical), key, msg::kSignatureInvalid},
      {"01" + std::string(62, '0') + std::string(64, '0'), identity, msg::kSignatureInvalid},
      {other.sign(canonical), key, msg::kSignatureInvalid},
      {upper, key, msg::kBadSignatureForm},
      {good.substr(2), key, msg::kBadSignatureForm},
      {good + "00", key, msg::kBadSignatureForm},
      {good, not_a_point, msg::kBadSigningKey},
      {"zz", not_a_point, msg::kBadSigningKey},
  };
  for (const Case& c : cases) {
    Envelope envelope;
    envelope.manifest = json::parse(canonical);  // as received: whole numbers read as unsigned
    envelope.signature = c.signature;
    const auto verified = verify_update_envelope(envelope, "0.1.23", {}, c.key, false, config_);
    if (c.expected.empty()) {
      EXPECT_TRUE(verified) << verified.error();
    } else {
      EXPECT_EQ(verified.error(), c.expected) << c.signature;
    }
  }
}

TEST_F(UpdateDocument, SchemaTable) {
  // A tenth key, the eight-element positional form, non-objects, a non-integer, negative or string
  // schemaVersion, a string approved and a fractional sequence are all malformed.
  json tenth = manifest();
  tenth["notes"] = "signed";
  json eight = json::array();
  json nine = json::array();
  for (const char* key : {"schemaVersion", "kind", "version", "sequence", "installerUrl", "size",
                          "sha256", "mandatory", "approved"}) {
    nine.push_back(manifest()[key]);
  }
  eight = nine;
  eight.erase(8);
  const auto with = [&](const char* key, json value) {
    json m = manifest();
    m[key] = std::move(value);
    return m;
  };
  for (const json& m : {tenth, eight, json("launcher"), json(5), with("schemaVersion", 1.0),
                        with("schemaVersion", -1), with("schemaVersion", "1"),
                        with("approved", "true"), with("sequence", 4294967296.5)}) {
    EXPECT_EQ(check(m).error(), msg::kBadManifest) << m.dump();
  }
  // The array of all nine values in field order parses as a manifest.
  EXPECT_TRUE(check(nine)) << "the positional form is a manifest too";
  // A well-formed manifest with an unknown schema or kind is refused as unsafe, not malformed.
  EXPECT_EQ(check(with("schemaVersion", 2)).error(), msg::kUnsafeUpdate);
  EXPECT_EQ(check(with("kind", "game")).error(), msg::kUnsafeUpdate);
}

TEST_F(UpdateDocument, RulesAgainstTheReceiptAndTheRunningBuild) {
  // Receipt holds sequence 5 for version 0.1.24.
  const Receipt receipt{5, "0.1.24"};
  struct Case {
    json manifest;
    Receipt receipt;
    std::string current;
    std::string_view expected;
  };
  json unapproved = manifest();
  unapproved["approved"] = false;
  // Traced rows: a sequence below the receipt's is refused; an equal sequence needs the same
  // version; a version below the receipt's is refused even at a higher sequence. A receipt version
  // that does not parse is kReceiptDamaged, but a bad manifest version is reported first. Without
  // a receipt, sequence 0 fails and 1 passes, and a version equal to the current one passes while
  // a prerelease below it fails.
  const std::vector<Case> cases = {
      {manifest("0.1.24", 4), receipt, "0.1.23", msg::kUnsafeUpdate},
      {manifest("0.1.24+rebuild", 5), receipt, "0.1.23", msg::kUnsafeUpdate},
      {manifest("0.1.24", 6), receipt, "0.1.23", ""},
      {manifest("0.1.24", 5), receipt, "0.1.23", ""},
      {manifest("0.1.23", 6), receipt, "0.1.23", msg::kUnsafeUpdate},
      {manifest("0.1.24", 6), {5, "latest"}, "0.1.23", msg::kReceiptDamaged},
      {manifest("latest", 5), {5, "latest"}, "0.1.23", msg::kBadVersion},
      {manifest("0.1.24", 0), {}, "0.1.23", msg::kUnsafeUpdate},
      {manifest("0.1.24", 1), {}, "0.1.23", ""},
      {manifest("0.1.23-rc.1", 6), {}, "0.1.23", msg::kUnsafeUpdate},
      {manifest("0.1.23", 6), {}, "0.1.23", ""},
      {manifest("v0.1.24", 6), {}, "0.1.23", msg::kBadVersion},
      {manifest("0.1.24", 6), {}, "0.1", msg::kBadCurrentVersion},
      {unapproved, {}, "0.1.23", msg::kUnsafeUpdate},
  };
  for (const Case& c : cases) {
    const auto verified = check(c.manifest, c.receipt, c.current);
    if (c.expected.empty()) {
      EXPECT_TRUE(verified) << c.manifest.dump() << ": " << verified.error();
    } else {
      EXPECT_EQ(verified.error(), c.expected) << c.manifest.dump();
    }
  }
  EXPECT_TRUE(check(unapproved, {}, "0.1.24", true)) << "approval is waived after the install";
}

TEST_F(UpdateDocument, InstallerAddressSizeAndDigest) {
  const std::string url = canonical_installer_url(config_, "0.1.24");
  const auto with = [&](const char* key, json value) {
    json m = manifest();
    m[key] = std::move(value);
    return m;
  };
  const std::string tail = "/launcher/versions/0.1.24/QUELMARIN-Launcher-linux-x86_64-setup.run";
  // The address must equal the canonical one exactly: case, trailing slash, host, scheme, an
  // explicit :443, version, file name, percent-encoding and dot segments all break it.
  for (const std::string& other :
       {std::string("https://API.example.test") + tail, "https://api.example.test" + tail + "/",
        "https://evil.test" + tail, "http://api.example.test" + tail,
        "https://api.example.test:443" + tail,
        std::string("https://api.example.test/launcher/versions/0.1.25/"
                    "QUELMARIN-Launcher-linux-x86_64-setup.run"),
        std::string("https://api.example.test/launcher/versions/0.1.24/"
                    "QUELMARIN-Launcher-x64-setup.exe"),
        std::string("https://api.example.test/launcher/versions/0%2E1.24/"
                    "QUELMARIN-Launcher-linux-x86_64-setup.run"),
        std::string("https://api.example.test/launcher/versions/0.1.24/"
                    "QUELMARIN-Launcher-linux-x86_64-setup%2Erun"),
        std::string("https://api.example.test/launcher/versions/0.1.24/../0.1.24/"
                    "QUELMARIN-Launcher-linux-x86_64-setup.run")}) {
    EXPECT_EQ(check(with("installerUrl", other)).error(), msg::kUnsafeUpdate) << other;
  }
  EXPECT_TRUE(check(with("installerUrl", url)));
  // Size must lie from 2 to 536870912 bytes inclusive.
  EXPECT_EQ(check(with("size", 1)).error(), msg::kUnsafeUpdate);
  EXPECT_TRUE(check(with("size", 2)));
  EXPECT_TRUE(check(with("size", 536870912)));
  EXPECT_EQ(check(with("size", 536870913)).error(), msg::kUnsafeUpdate);
  // The digest must be exactly 64 lowercase hex characters.
  EXPECT_EQ(check(with("sha256", std::string(64, 'A'))).error(), msg::kUnsafeUpdate);
  EXPECT_EQ(check(with("sha256", std::string(63, 'a'))).error(), msg::kUnsafeUpdate);
}

TEST_F(UpdateDocument, EnvelopeRecordRefusesRepeatsOutsideTheManifest) {
  // A two-element array form is accepted, and repeated keys inside the manifest are left to the
  // manifest parser.
  EXPECT_TRUE(parse_envelope(R"([{"a":1},"s"])"));
  EXPECT_TRUE(parse_envelope(R"({"manifest":{"a":1,"a":2},"signature":"s"})"));
  // A repeated or extra envelope key, a missing signature, trailing text and a three-element array
  // are refused.
  for (const char* bad : {R"({"manifest":{},"signature":"x","signature":"y"})",
                          R"({"manifest":{},"signature":"x","extra":1})", R"({"manifest":{}})",
                          R"({"manifest":{},"signature":"x"} x)", R"([{},"s",1])"}) {
    EXPECT_EQ(parse_envelope(bad).error(), msg::kBadManifest) << bad;
  }
  // Digest parsing accepts only lowercase hex: "ff" decodes to 0xff, while uppercase is a form
  // error.
  EXPECT_EQ(parse_hex_digest(std::string(64, 'F')).error(), msg::kBadSignatureForm);
  EXPECT_EQ(parse_hex_digest(std::string(64, 'f')).value()[0], 0xff);
}

}  // namespace
}  // namespace qm::self_update

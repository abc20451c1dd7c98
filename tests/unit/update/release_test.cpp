/*
 * Tests the release documents: release_channel builds the channel from the config,
 * read_envelope_text reads an envelope in object or positional form, verify_release_envelope
 * checks a signature over the manifest's canonical JSON and then its schema, compatibility,
 * entries, sizes and download URLs, and serialize_envelope writes it back. The fixture creates a
 * TestSigner and a channel holding that signer's public key. verify_signed signs a manifest and
 * runs it through reading and verifying, so most cases only change the manifest to hit one rule.
 * Failures are compared against the messages:: constants.
 */
#include "update/release.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_write.h"
#include "tests/support/test_config.h"
#include "tests/support/update/test_release.h"
#include "update/base/messages.h"

namespace qm::update {
namespace {

using test::ReleaseFile;

// A loopback origin, so plain http passes the download URL rule.
constexpr const char* kReleaseOrigin = "http://127.0.0.1:8080";

class ReleaseDocuments : public ::testing::Test {
 protected:
  ReleaseDocuments() {
    Config config = test::make_config(std::string(kReleaseOrigin) + "/");
    // The key text ends in a line break and release_channel still accepts it.
    config.release_public_key = signer_.public_key_hex() + "\r\n";
    channel_ = release_channel(config).value();
  }

  nlohmann::json manifest() const {
    // Three entries: launch.json and the jar in managed mode, the toml as a seed; their order is
    // kept through verification.
    return test::make_manifest(kReleaseOrigin, {{"launch.json", "{}"},
                                                {"libraries/a.jar", "jar"},
                                                {"instances/alpha/config/x.toml", "x", "seed"}});
  }

  // Signs `m` and verifies the resulting envelope.
  Result<Manifest> verify_signed(const nlohmann::json& m) const {
    // Reading must succeed for any signed manifest here; the returned Result carries the
    // verification outcome.
    return verify_release_envelope(read_envelope_text(test::sign_envelope(m, signer_)).value(),
                                   channel_);
  }

  test::TestSigner signer_;
  ReleaseChannel channel_;
};

TEST_F(ReleaseDocuments, ChannelComesFromTheConfig) {
  // The channel's manifest URL is the origin, then releases/channels/alpha/manifest.json, without
  // a doubled slash from the config's trailing "/".
  EXPECT_EQ(channel_.manifest_url.serialize(),
            "http://127.0.0.1:8080/releases/channels/alpha/manifest.json");
  Config config = test::make_config("http://127.0.0.1:8080/");
  // "zz" is no valid key text, and channel creation fails with kBadSignatureOrHash.
  config.release_public_key = "zz";
  EXPECT_EQ(release_channel(config).error(), messages::kBadSignatureOrHash);
}

TEST_F(ReleaseDocuments, OnlyTheCanonicalTextIsSigned) {
  const std::string canonical = *canonical_json(manifest());
  // Reordered members, white space and a repeated key whose last value is the signed one.
  nlohmann::ordered_json reordered;
  const nlohmann::json m = manifest();
  // Copying members in reverse into an ordered_json makes the text's member order differ from the
  // canonical one.
  for (auto it = m.rbegin(); it != m.rend(); ++it) reordered[it.key()] = *it;
  std::string text = reordered.dump(2);
  // Inserting at index 1, right after the opening brace, puts an earlier "version" in front of the
  // real one, which still wins.
  text.insert(1, "\"version\": \"alpha-other\",\n");
  const std::string envelope =
      "{ \"signature\" : \"" + signer_.sign(canonical) + "\", \"manifest\": " + text + "}";
  const auto read = read_envelope_text(envelope);
  ASSERT_TRUE(read) << read.error();
  const auto verified = verify_release_envelope(*read, channel_);
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified->version, "alpha-1");
  ASSERT_EQ(verified->files.size(), 3u);
  // The seed entry is still third and keeps its mode.
  EXPECT_EQ(verified->files[2].mode, EntryMode::kSeed);

  std::string written;
  ASSERT_TRUE(serialize_envelope(*read, written));
  // Writing the envelope back yields exactly what sign_envelope produces, so reordering, white
  // space and the dropped repeat leave no trace.
  EXPECT_EQ(written, test::sign_envelope(manifest(), signer_));
}

TEST_F(ReleaseDocuments, EnvelopeShapeIsStrict) {
  const std::string signature = std::string(128, 'a');
  // The positional form, an array of manifest and signature, is accepted; reading does not check
  // the signature.
  EXPECT_TRUE(read_envelope_text(R"([{"a":1},")" + signature + "\"]"));
  // Repeated, unknown, missing or trailing parts of the envelope are refused while reading.
  EXPECT_FALSE(read_envelope_text(R"({"manifest":{},"signature":"x","signature":"y"})"));
  EXPECT_FALSE(read_envelope_text(R"({"manifest":{},"signature":"x","extra":1})"));
  EXPECT_FALSE(read_envelope_text(R"({"manifest":{}})"));
  EXPECT_FALSE(read_envelope_text(R"({"manifest":{},"signature":"x"} x)"));
  // A body nested far deeper than any release is refused while it is read, without a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(read_envelope_text(R"({"manifest":)" + deep + R"(,"signature":"x"})"));
}

// The envelope is the launcher's own record and refuses a repeated field; the manifest inside it
// is the signed value and follows the canonical rule (the last value counts), in the object form
// and in the positional form alike.
TEST_F(ReleaseDocuments, RepeatedKeysRefusedAroundTheManifestAndLastWinsInside) {
  const std::string canonical = *canonical_json(manifest());
  const std::string signature = "\"" + signer_.sign(canonical) + "\"";
  std::string repeated = canonical;  // an earlier, different "version" that the later one replaces
  repeated.insert(1, R"("version":"alpha-other",)");
  std::string repeated_in_entry = canonical;
  // Canonical keys come sorted, so an entry object begins with "mode"; inserting after its brace
  // puts an earlier "size" in front of the real one.
  const std::size_t entry = repeated_in_entry.find(R"({"mode")");
  repeated_in_entry.insert(entry + 1, R"("size":99,)");
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"repeat in the manifest",
       R"({"manifest":)" + repeated + R"(,"signature":)" + signature + "}", true},
      {"repeat in an entry",
       R"({"manifest":)" + repeated_in_entry + R"(,"signature":)" + signature + "}", true},
      {"repeat in the positional form's manifest", "[" + repeated + "," + signature + "]", true},
      {"signature twice",
       R"({"manifest":)" + canonical + R"(,"signature":"00","signature":)" + signature + "}",
       false},
      {"manifest twice",
       R"({"manifest":{},"manifest":)" + canonical + R"(,"signature":)" + signature + "}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_envelope_text(c.text);
    // Only repeats inside the manifest are accepted; repeats of envelope fields fail while
    // reading.
    ASSERT_EQ(read.has_value(), c.accepted);
    if (!c.accepted) continue;
    const auto verified = verify_release_envelope(*read, channel_);
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(verified->version, "alpha-1");
    // launch.json's content "{}" is 2 bytes, so a size of 2 shows the inserted 99 was replaced by
    // the later value.
    EXPECT_EQ(verified->files[0].size, 2u);
  }
}

TEST_F(ReleaseDocuments, SignatureChecks) {
  const nlohmann::json m = manifest();
  const std::string canonical = *canonical_json(m);
  const std::string good = signer_.sign(canonical);
  std::string upper = good;
  // Only the letter case changes, so the hex still decodes to the same bytes.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  nlohmann::json changed = m;
  changed["files"][1]["path"] = "libraries/b.jar";
  test::TestSigner other;

  struct Case {
    const char* name;
    nlohmann::json manifest;
    std::string signature;
    std::string_view expected;
  };
  // Badly formed hex (upper case, 127 or 129 characters) gives kBadSignatureOrHash, while a
  // well-formed signature that does not match gives kSignatureInvalid, including one forged with
  // the identity point as R.
  const Case cases[] = {
      {"upper-case hex", m, upper, messages::kBadSignatureOrHash},
      {"127 characters", m, good.substr(1), messages::kBadSignatureOrHash},
      {"129 characters", m, good + "a", messages::kBadSignatureOrHash},
      {"one changed path", changed, good, messages::kSignatureInvalid},
      {"other key", m, other.sign(canonical), messages::kSignatureInvalid},
      {"small-order R", m, signer_.forge_with_identity_r(canonical), messages::kSignatureInvalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verify_release_envelope({c.manifest, c.signature}, channel_).error(), c.expected)
        << c.name;
  }
  // A signature made with a random nonce still verifies, so verification does not rely on
  // deterministic nonces.
  EXPECT_TRUE(verify_release_envelope({m, signer_.sign_with_random_nonce(canonical)}, channel_));

  // A key whose bytes decode to no curve point gives kBadReleaseKey instead of kSignatureInvalid.
  ReleaseChannel no_point = channel_;
  no_point.public_key.fill(0);
  no_point.public_key[0] = 2;  // y = 2 has no x on the curve
  EXPECT_EQ(verify_release_envelope({m, good}, no_point).error(), messages::kBadReleaseKey);
}

TEST_F(ReleaseDocuments, SchemaAndCompatibility) {
  // Replaces one top-level member of the three-entry manifest, leaving the rest signed and valid.
  const auto with = [&](const std::string& key, nlohmann::json value) {
    nlohmann::json m = manifest();
    m[key] = std::move(value);
    return m;
  };
  nlohmann::json files_30000 = nlohmann::json::array();
  nlohmann::json files_30001;
  // Every generated entry has size 0, digest 64 'a' and the object URL that matches that digest,
  // so only the entry count can fail.
  const std::string digest(64, 'a');
  std::string url(kReleaseOrigin);
  url.append("/releases/objects/").append(digest);
  // 30000 entries is the largest count accepted, and 30001 is refused.
  for (int i = 0; i < 30000; ++i) {
    files_30000.push_back({{"path", "libraries/f" + std::to_string(i)},
                           {"size", 0},
                           {"sha256", digest},
                           {"url", url},
                           {"mode", "managed"}});
  }
  files_30001 = files_30000;
  files_30001.push_back(files_30000[0]);
  // The extra entry gets a new path, so no duplicate rule fires before the count rule.
  files_30001.back()["path"] = "libraries/extra";
  nlohmann::json extra_entry_key = manifest();
  extra_entry_key["files"][0]["x"] = 1;

  struct Case {
    const char* name;
    nlohmann::json manifest;
    std::optional<std::string_view> expected;  // nullopt: accepted
  };
  // Wrong types, signs or unknown keys give kBadManifestSchema; a well-formed manifest this
  // launcher cannot use gives kIncompatibleManifest. A version needs the "alpha-" prefix and at
  // most 64 bytes, 6 + 58, sequence must be above 0 and files must be non-empty.
  const Case cases[] = {
      {"schemaVersion beyond 32 bits", with("schemaVersion", 4294967297ULL),
       messages::kBadManifestSchema},
      {"fractional sequence", with("sequence", 1.0), messages::kBadManifestSchema},
      {"boolean sequence", with("sequence", true), messages::kBadManifestSchema},
      {"negative sequence", with("sequence", -1), messages::kBadManifestSchema},
      {"unknown key", with("extra", 1), messages::kBadManifestSchema},
      {"unknown entry key", extra_entry_key, messages::kBadManifestSchema},
      {"version alpha-", with("version", "alpha-"), std::nullopt},
      {"version alpha", with("version", "alpha"), messages::kIncompatibleManifest},
      {"version of 64 bytes", with("version", "alpha-" + std::string(58, 'x')), std::nullopt},
      {"version of 65 bytes", with("version", "alpha-" + std::string(59, 'x')),
       messages::kIncompatibleManifest},
      {"sequence 0", with("sequence", 0), messages::kIncompatibleManifest},
      {"windows platform", with("platform", "windows-x86_64"), messages::kIncompatibleManifest},
      {"no files", with("files", nlohmann::json::array()), messages::kIncompatibleManifest},
      {"30000 files", with("files", files_30000), std::nullopt},
      {"30001 files", with("files", files_30001), messages::kIncompatibleManifest},
  };
  for (const Case& c : cases) {
    const auto result = verify_signed(c.manifest);
    if (c.expected) {
      // Mapping success to "accepted" makes an unexpected acceptance show up as a mismatch with
      // the expected text.
      EXPECT_EQ((result ? std::string("accepted") : result.error()), *c.expected) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name << ": " << result.error();
    }
  }
}

TEST_F(ReleaseDocuments, EntryChecks) {
  const auto entry_with = [&](const std::string& key, nlohmann::json value) {
    nlohmann::json m = manifest();
    m["files"][1][key] = std::move(value);
    return m;
  };
  const std::string digest = manifest()["files"][1]["sha256"];
  const std::string objects = std::string(kReleaseOrigin) + "/releases/objects/";
  nlohmann::json same_path_other_case = manifest();
  same_path_other_case["files"].push_back(manifest()["files"][1]);
  // "libraries/A.jar" next to "libraries/a.jar" counts as a repeated path, since case is folded.
  same_path_other_case["files"][3]["path"] = "libraries/A.jar";
  nlohmann::json exactly_20_gib = manifest();
  nlohmann::json over_20_gib;
  {
    nlohmann::json files = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) {
      nlohmann::json e = manifest()["files"][1];
      e["path"] = "libraries/big" + std::to_string(i);
      // Each entry is 2147483648 bytes, the per-entry maximum; ten make 21474836480, exactly 20
      // GiB, which is accepted, and one more byte gives kReleaseTooLarge.
      e["size"] = 2147483648ULL;
      files.push_back(e);
    }
    exactly_20_gib["files"] = files;
    over_20_gib = exactly_20_gib;
    nlohmann::json e = manifest()["files"][1];
    e["path"] = "libraries/one-more";
    e["size"] = 1;
    over_20_gib["files"].push_back(e);
  }

  struct Case {
    const char* name;
    nlohmann::json manifest;
    std::optional<std::string_view> expected;
  };
  // A download URL must be the channel origin (same scheme, host spelling and port, no user name),
  // then /releases/objects/ and the entry's own digest, with no query or fragment; dot segments
  // are resolved before comparing.
  const Case cases[] = {
      {"path outside the allow-list", entry_with("path", "saves/world.dat"),
       messages::kNotAllowedEntry},
      {"dot-dot path", entry_with("path", "libraries/../launch2.json"), messages::kNotAllowedEntry},
      {"unknown mode", entry_with("mode", "other"), messages::kNotAllowedEntry},
      {"paths equal but for case", same_path_other_case, messages::kNotAllowedEntry},
      {"size 2 GiB", entry_with("size", 2147483648ULL), std::nullopt},
      {"size over 2 GiB", entry_with("size", 2147483649ULL), messages::kNotAllowedEntry},
      {"upper-case digest", entry_with("sha256", std::string(64, 'A')), messages::kNotAllowedEntry},
      {"exactly 20 GiB", exactly_20_gib, std::nullopt},
      {"over 20 GiB", over_20_gib, messages::kReleaseTooLarge},
      {"no URL", entry_with("url", "not a url"), messages::kBadDownloadUrl},
      {"query", entry_with("url", objects + digest + "?"), messages::kNotAllowedDownloadUrl},
      {"fragment", entry_with("url", objects + digest + "#x"), messages::kNotAllowedDownloadUrl},
      {"user name", entry_with("url", "http://u@127.0.0.1:8080/releases/objects/" + digest),
       messages::kNotAllowedDownloadUrl},
      {"other port", entry_with("url", "http://127.0.0.1:8081/releases/objects/" + digest),
       messages::kNotAllowedDownloadUrl},
      {"localhost is another origin",
       entry_with("url", "http://localhost:8080/releases/objects/" + digest),
       messages::kNotAllowedDownloadUrl},
      {"other digest in the path", entry_with("url", objects + std::string(64, 'b')),
       messages::kNotAllowedDownloadUrl},
      {"dot segments resolve to the same path",
       entry_with("url", std::string(kReleaseOrigin) + "/releases/x/../objects/" + digest),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const auto result = verify_signed(c.manifest);
    if (c.expected) {
      EXPECT_EQ((result ? std::string("accepted") : result.error()), *c.expected) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name << ": " << result.error();
    }
  }
}

// A release cannot hold a file and a path below it: one of them could never be put in place, and
// the switch would fail halfway. Letter case is folded as for repeated paths.
TEST_F(ReleaseDocuments, AFileThatIsAlsoAFolderOfAnotherEntryIsRefused) {
  struct Case {
    const char* name;
    std::vector<ReleaseFile> files;
    bool accepted;
  };
  const Case cases[] = {
      {"file, then a path below it", {{"libraries/k", "k"}, {"libraries/k/j.jar", "j"}}, false},
      {"path below a file, then the file",
       {{"libraries/k/j.jar", "j"}, {"libraries/k", "k"}},
       false},
      {"file in other letter case", {{"libraries/K", "k"}, {"libraries/k/j.jar", "j"}}, false},
      {"folder in other letter case",
       {{"libraries/k/J/x.jar", "x"}, {"libraries/k/j", "j"}},
       false},
      {"deeper below the file",
       {{"libraries/k", "k"}, {"libraries/other.jar", "o"}, {"libraries/k/a/b/j.jar", "j"}},
       false},
      {"file deep inside a folder of another entry",
       {{"libraries/a/b/c/d.jar", "d"}, {"libraries/a/b", "b"}},
       false},
      {"conflict after a folder seen before",
       {{"libraries/a/x.jar", "x"}, {"libraries/a/y.jar", "y"}, {"libraries/a", "a"}},
       false},
      {"sibling that only shares a prefix",
       {{"libraries/k2", "k"}, {"libraries/k/j.jar", "j"}},
       true},
      {"file named like the folder with an extension",
       {{"libraries/k.jar", "k"}, {"libraries/k/j.jar", "j"}},
       true},
      {"two files in one folder", {{"libraries/k/i.jar", "i"}, {"libraries/k/j.jar", "j"}}, true},
  };
  for (const Case& c : cases) {
    // make_manifest builds managed entries from the listed paths and contents.
    nlohmann::json m = test::make_manifest(kReleaseOrigin, c.files);
    const auto result = verify_signed(m);
    if (c.accepted) {
      EXPECT_TRUE(result) << c.name << ": " << result.error();
    } else {
      // Verified for install, each conflicting release is refused with kNotAllowedEntry.
      EXPECT_EQ((result ? std::string("accepted") : result.error()), messages::kNotAllowedEntry)
          << c.name;
      // The record of such a release, which an older launcher may have kept, still reads.
      const auto recorded =
          verify_release_envelope(read_envelope_text(test::sign_envelope(m, signer_)).value(),
                                  channel_, ReleaseUse::kRecord);
      // With ReleaseUse::kRecord the same envelope verifies, so the file-below-file rule applies
      // only to install.
      EXPECT_TRUE(recorded) << c.name << ": " << recorded.error();
    }
  }
}

TEST_F(ReleaseDocuments, ObjectsOfAChannelOverPlainHttpElsewhereThanLoopbackAreRefused) {
  // The key and config are valid; only the plain-http, non-loopback origin of the object URLs
  // causes the refusal.
  constexpr const char* kPlain = "http://backend.example:8080";
  Config config = test::make_config(std::string(kPlain) + "/");
  config.release_public_key = signer_.public_key_hex();
  const ReleaseChannel channel = release_channel(config).value();
  const nlohmann::json m = test::make_manifest(kPlain, {{"libraries/a.jar", "jar"}});
  const auto result =
      verify_release_envelope(read_envelope_text(test::sign_envelope(m, signer_)).value(), channel);
  EXPECT_EQ((result ? std::string("accepted") : result.error()), messages::kNotAllowedDownloadUrl);
}

TEST_F(ReleaseDocuments, PositionalFormsVerifyLikeObjects) {
  const nlohmann::json m = manifest();
  nlohmann::json positional = nlohmann::json::array();
  // In the positional form the top-level fields come in this fixed order, followed by the files
  // array.
  for (const char* key : {"schemaVersion", "version", "sequence", "platform", "minecraftVersion",
                          "neoForgeVersion"}) {
    positional.push_back(m[key]);
  }
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& e : m["files"]) {
    // Each entry becomes an array of path, size, sha256, url and mode, in that order.
    entries.push_back({e["path"], e["size"], e["sha256"], e["url"], e["mode"]});
  }
  positional.push_back(entries);
  const auto verified = verify_signed(positional);
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified->files[1].path, "libraries/a.jar");
  // One more trailing element makes the array no longer fit the positional schema.
  positional.push_back(1);
  EXPECT_EQ(verify_signed(positional).error(), messages::kBadManifestSchema);
}

TEST(ReleaseUrl, LoopbackHttpOnly) {
  for (const char* url :
       {"https://example.org/x", "http://127.0.0.1/x", "http://localhost:1/x", "http://[::1]/x"}) {
    EXPECT_TRUE(is_allowed_release_url(parse_url(url).value())) << url;
  }
  for (const char* url : {"http://example.org/x", "http://127.0.0.2/x", "https://a@b.org/",
                          "https://b.org/?", "https://b.org/#"}) {
    EXPECT_FALSE(is_allowed_release_url(parse_url(url).value())) << url;
  }
}

}  // namespace
}  // namespace qm::update

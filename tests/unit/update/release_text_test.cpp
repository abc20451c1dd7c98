// The one-pass reader of the signed release must agree with the tree reader on every text: the
// same texts accepted, the same canonical text, and the same verdict of the verification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_write.h"
#include "tests/support/test_config.h"
#include "tests/support/update/test_release.h"
#include "update/base/messages.h"
#include "update/release.h"

namespace qm::update {
namespace {

// Shared by the channel's config, which gets it with a trailing "/", and by the test manifest's
// file entries.
constexpr const char* kTextOrigin = "http://127.0.0.1:8080";

// The channel trusts signer_'s public key, so envelopes signed by signer_ pass the signature
// check, and any difference between the readers comes from how they read the text.
class OnePassRelease : public ::testing::Test {
 protected:
  OnePassRelease() {
    Config config = test::make_config(std::string(kTextOrigin) + "/");
    config.release_public_key = signer_.public_key_hex();
    // value() throws if the config is refused, so a bad test config fails every test here at
    // construction.
    channel_ = release_channel(config).value();
  }

  // Three files; the third entry passes an extra "seed" argument that the other two lack.
  nlohmann::json manifest() const {
    return test::make_manifest(kTextOrigin, {{"launch.json", "{}"},
                                             {"libraries/a.jar", "jar"},
                                             {"instances/alpha/config/x.toml", "x", "seed"}});
  }

  // Signs the canonical text of `text`'s own manifest value (parsed with the manifest's rule),
  // so that texts whose manifest is unusual still reach the checks behind the signature.
  std::string envelope(const std::string& manifest_text) const {
    // Under last_wins a repeated key takes its later value. Text that does not parse, or has no
    // canonical form, gets a signature over no manifest, so the envelope then tests only how both
    // readers reject it.
    const auto value = parse_json(manifest_text, {.duplicates = DuplicateKeys::last_wins});
    const std::string canonical = value ? canonical_json(*value).value_or("") : "";
    // The manifest text is spliced in raw, so its key order, repeats and spacing reach both
    // readers unchanged.
    return R"({"signature":")" + signer_.sign(canonical) + R"(","manifest":)" + manifest_text + "}";
  }

  void expect_same(const std::string& text) const {
    const auto tree = read_envelope_text(text);
    auto one_pass = read_signed_release(text);
    // Acceptance must agree first; the stream shows the tree reader's refusal when it refused.
    ASSERT_EQ(tree.has_value(), one_pass.has_value()) << (tree ? "" : tree.error());
    if (!tree) return;
    // The one-pass reader yields canonical text directly, while the tree reader yields a value
    // that must be canonicalized before comparing.
    EXPECT_EQ(one_pass->manifest_text, canonical_json(tree->manifest).value());
    EXPECT_EQ(one_pass->signature, tree->signature);
    const auto by_tree = verify_release_envelope(*tree, channel_);
    const auto by_pass = verify_signed_release(*one_pass, channel_);
    // The message shows the refusal of whichever side failed.
    ASSERT_EQ(by_tree.has_value(), by_pass.has_value())
        << (by_tree ? by_pass.error() : by_tree.error());
    if (!by_tree) {
      // Both refusing is not enough: the refusal texts must be identical.
      EXPECT_EQ(by_pass.error(), by_tree.error());
      return;
    }
    EXPECT_EQ(by_pass->version, by_tree->version);
    EXPECT_EQ(by_pass->sequence, by_tree->sequence);
    // Asserted so the loop below never indexes past the shorter list.
    ASSERT_EQ(by_pass->files.size(), by_tree->files.size());
    for (std::size_t i = 0; i < by_tree->files.size(); ++i) {
      EXPECT_EQ(by_pass->files[i].path, by_tree->files[i].path);
      EXPECT_EQ(by_pass->files[i].size, by_tree->files[i].size);
      EXPECT_EQ(by_pass->files[i].sha256, by_tree->files[i].sha256);
      EXPECT_EQ(by_pass->files[i].url, by_tree->files[i].url);
      EXPECT_EQ(by_pass->files[i].mode, by_tree->files[i].mode);
    }
  }

  test::TestSigner signer_;
  ReleaseChannel channel_;
};

TEST_F(OnePassRelease, AgreesWithTheTreeReaderOnManifests) {
  const std::string canonical = *canonical_json(manifest());
  std::string entry_repeat = canonical;
  // Canonical order puts "mode" first in each entry, so this lands just inside the first entry and
  // repeats its "size" key ahead of the real one.
  entry_repeat.insert(entry_repeat.find(R"({"mode")") + 1, R"("size":99,)");
  std::string files_repeat = canonical;
  files_repeat.insert(1, R"("files":[{"mode":1}],)");
  std::string bad_then_good = canonical;
  // Bad values placed before the real keys, which win under last_wins.
  bad_then_good.insert(1, R"("sequence":-1,"platform":{"a":[1,{"b":2,"a":1}]},)");
  std::string good_then_bad = canonical;
  // Inserted before the closing brace, so this invalid sequence comes last and overrides the valid
  // one.
  good_then_bad.insert(canonical.size() - 1, R"(,"sequence":1.5)");
  std::string unknown = canonical;
  unknown.insert(1, R"("zz":null,)");
  std::string unknown_in_entry = canonical;
  unknown_in_entry.insert(unknown_in_entry.find(R"({"mode")") + 1, R"("extra":true,)");
  std::string missing_in_entry = canonical;
  const std::size_t url = missing_in_entry.find(R"(,"url":)");
  // Cuts from ,"url": to the entry's closing brace; url is the entry's last canonical key, so only
  // it is lost.
  missing_in_entry.erase(url, missing_in_entry.find('}', url) - url);
  nlohmann::ordered_json reversed;
  const nlohmann::json m = manifest();
  // ordered_json keeps insertion order, so the keys come out in reverse of the manifest's
  // iteration order.
  for (auto it = m.rbegin(); it != m.rend(); ++it) reversed[it.key()] = *it;
  nlohmann::json positional = nlohmann::json::array();
  // The array form: six header values in this order, then the files as arrays.
  for (const char* key : {"schemaVersion", "version", "sequence", "platform", "minecraftVersion",
                          "neoForgeVersion"}) {
    positional.push_back(m[key]);
  }
  nlohmann::json files = nlohmann::json::array();
  for (const auto& e : m["files"]) {
    files.push_back({e["path"], e["size"], e["sha256"], e["url"], e["mode"]});
  }
  positional.push_back(files);
  nlohmann::json short_entry = positional;
  // Element 6 is the files array; erasing index 4 leaves the first file with four fields and no
  // mode.
  short_entry[6][0].erase(4);
  nlohmann::json escapes = m;
  // The explicit length keeps all 19 bytes: control characters, quote, backslash, slash, DEL and a
  // two-byte UTF-8 sequence.
  escapes["version"] = std::string("alpha-\x01\x1f\"\\/\b\t\n\f\r\x7f\xc3\xa9", 19);
  nlohmann::json numbers = m;
  numbers["files"][0]["size"] = 1.0;
  nlohmann::json big = m;
  // 2^32, one past the 32-bit unsigned range.
  big["schemaVersion"] = 4294967296ULL;
  nlohmann::json negative = m;
  negative["files"][1]["size"] = -2;

  const std::vector<std::string> manifests = {
      canonical,
      reversed.dump(2),
      entry_repeat,
      files_repeat,
      bad_then_good,
      good_then_bad,
      unknown,
      unknown_in_entry,
      missing_in_entry,
      positional.dump(),
      short_entry.dump(),
      escapes.dump(),
      numbers.dump(),
      big.dump(),
      negative.dump(),
      R"({"b":{"y":1,"x":[3,{"q":0,"p":0}],"y":2},"a":1e300,"c":-0.0})",
      "[]",
      "7",
      R"("text")",
      "null",
  };
  for (const std::string& text : manifests) {
    // Only the first 200 characters are traced, which keeps the deep and long texts out of failure
    // output.
    SCOPED_TRACE(text.substr(0, 200));
    expect_same(envelope(text));
  }
}

TEST_F(OnePassRelease, AgreesWithTheTreeReaderOnEnvelopes) {
  const std::string canonical = *canonical_json(manifest());
  const std::string signature = "\"" + signer_.sign(canonical) + "\"";
  // Deep nesting checks that both readers refuse or accept alike without overflowing; at_bound and
  // over_bound sit on either side of one extra level.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string at_bound = std::string(63, '[') + std::string(63, ']');
  const std::string over_bound = std::string(64, '[') + std::string(64, ']');
  const std::vector<std::string> texts = {
      R"({"manifest":)" + canonical + R"(,"signature":)" + signature + "}",
      "[" + canonical + "," + signature + "]",
      "\xEF\xBB\xBF[" + canonical + "," + signature + "]",
      "[" + canonical + "," + signature + ",1]",
      "[" + canonical + "]",
      "[" + canonical + ",7]",
      "[" + canonical + ",{\"a\":1,\"a\":2}]",
      R"({"manifest":)" + canonical + R"(,"signature":)" + signature + R"(,"signature":"00"})",
      R"({"manifest":{},"manifest":)" + canonical + R"(,"signature":)" + signature + "}",
      R"({"manifest":)" + canonical + R"(,"signature":)" + signature + R"(,"extra":{"a":1}})",
      R"({"manifest":)" + canonical + R"(,"extra":{"a":1,"a":1},"signature":)" + signature + "}",
      R"({"manifest":)" + canonical + "}",
      R"({"signature":)" + signature + "}",
      R"({"manifest":)" + canonical + R"(,"signature":["x"]})",
      R"({"manifest":)" + canonical + R"(,"signature":)" + signature + "} x",
      R"({"manifest":)" + deep + R"(,"signature":"x"})",
      R"({"manifest":)" + at_bound + R"(,"signature":"x"})",
      R"({"manifest":)" + over_bound + R"(,"signature":"x"})",
      std::string(R"({"manifest":"a)") + '\0' + R"(","signature":"x"})",
      R"({"manifest":"\ud800","signature":"x"})",
      "{\"manifest\":\"\xff\",\"signature\":\"x\"}",
      "\"text\"",
      "[]",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 200));
    expect_same(text);
  }
}

// The release read in one pass, turned back into an envelope and written out, must reproduce the
// signed text byte for byte.
TEST_F(OnePassRelease, GivesTheEnvelopeTheJournalKeeps) {
  const std::string text = test::sign_envelope(manifest(), signer_);
  auto release = read_signed_release(text);
  ASSERT_TRUE(release);
  const auto envelope = to_envelope(*release);
  ASSERT_TRUE(envelope);
  std::string written;
  ASSERT_TRUE(serialize_envelope(*envelope, written));
  EXPECT_EQ(written, text);
}

}  // namespace
}  // namespace qm::update

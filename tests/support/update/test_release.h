/*
 * Builds test release manifests and their signed envelopes. Each file's content is hashed to a
 * hexadecimal SHA-256 digest that serves both as the manifest's checksum and as the object URL's
 * last segment, so a server keyed by that digest serves the right bytes.
 */
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/hash.h"
#include "common/json_write.h"
#include "tests/support/test_signer.h"

namespace qm::test {

// One file of a test release.
struct ReleaseFile {
  // path is relative to the release root.
  std::string path;
  std::string content;
  // mode is written as given into the manifest; tests also use "seed".
  std::string mode = "managed";
};

inline std::string sha256_of(const std::string& content) {
  return hex_encode(sha256(as_bytes(content)));
}

// A manifest in its object form, its objects served under `origin` ("http://127.0.0.1:PORT").
inline nlohmann::json make_manifest(const std::string& origin,
                                    const std::vector<ReleaseFile>& files,
                                    std::uint64_t sequence = 1,
                                    const std::string& version = "alpha-1") {
  nlohmann::json entries = nlohmann::json::array();
  for (const ReleaseFile& file : files) {
    const std::string digest = sha256_of(file.content);
    // size is the content's length in bytes.
    entries.push_back({{"path", file.path},
                       {"size", file.content.size()},
                       {"sha256", digest},
                       {"url", origin + "/releases/objects/" + digest},
                       {"mode", file.mode}});
  }
  return {{"schemaVersion", 1},
          {"version", version},
          {"sequence", sequence},
          {"platform", "linux-x86_64"},
          {"minecraftVersion", "1.21.1"},
          {"neoForgeVersion", "21.1.251"},
          {"files", entries}};
}

// The envelope text of `manifest` signed by `signer` over its canonical text.
inline std::string sign_envelope(const nlohmann::json& manifest, const TestSigner& signer) {
  // The signature covers the canonical text, and that same text is placed verbatim into the
  // envelope, so a verifier that extracts the manifest bytes checks exactly what was signed.
  const std::string canonical = *canonical_json(manifest);
  return R"({"manifest":)" + canonical + R"(,"signature":")" + signer.sign(canonical) + "\"}";
}

}  // namespace qm::test

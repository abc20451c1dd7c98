#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "update/release.h"

namespace qm::update {

// The fields of a manifest and of one of its entries, in the order of their positional form.
inline constexpr std::string_view kManifestFields[] = {
    "schemaVersion",    "version",         "sequence", "platform",
    "minecraftVersion", "neoForgeVersion", "files"};
inline constexpr std::string_view kEntryFields[] = {"path", "size", "sha256", "url", "mode"};

// An entry as read, before its mode text has been checked against the path rules.
struct RawEntry {
  Entry entry;
  std::string mode;
};

// The manifest record with each entry's mode text as received (the verification decides what an
// unknown mode means).
struct RawManifest {
  Manifest manifest;
  std::vector<std::string> modes;
};

// The schema only (fields, types, ranges); the detail of a failure is for logs.
Result<RawManifest> read_manifest(const nlohmann::json& value);

// The player text of a failed signature check.
Result<void> signature_verdict(SignatureCheck checked);

// The rules after the schema: compatibility, every entry's path, size, digest and address, and
// the release's total size; one player text on failure.
Result<Manifest> check_release_manifest(RawManifest raw, const ReleaseChannel& channel,
                                        ReleaseUse use);

}  // namespace qm::update

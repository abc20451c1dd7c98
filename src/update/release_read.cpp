/*
 * Turns JSON into release records and back. read_manifest walks a parsed tree with RecordReader,
 * using the declared field shapes, and keeps each entry's mode text beside the parsed entry. The
 * envelope helpers parse text under the envelope's repeated-key rule, decode 32-byte hex values
 * and append serialized envelopes, with hex and serialization failures mapped to fixed player
 * messages.
 */
#include "update/release_read.h"

#include <string>

#include "common/encoding.h"
#include "common/json.h"
#include "common/json_record.h"
#include "common/json_write.h"
#include "update/base/messages.h"
#include "update/release.h"
#include "update/repeated_keys.h"

namespace qm::update {
namespace {

constexpr RecordShape kManifestShape{"struct Manifest", kManifestFields, true};

constexpr RecordShape kEntryShape{"struct Entry", kEntryFields, true};

Result<RawEntry> read_entry(const nlohmann::json& value) {
  RecordReader r(value, kEntryShape);
  RawEntry entry;
  entry.entry.path = r.get<std::string>("path");
  entry.entry.size = r.get<std::uint64_t>("size");
  entry.entry.sha256 = r.get<std::string>("sha256");
  entry.entry.url = r.get<std::string>("url");
  entry.mode = r.get<std::string>("mode");
  // Any mode text other than "seed" becomes kManaged here; the raw text is kept in RawEntry so the
  // later checks can reject an unknown mode.
  entry.entry.mode = entry.mode == "seed" ? EntryMode::kSeed : EntryMode::kManaged;
  return r.finish(std::move(entry));
}

}  // namespace

Result<RawManifest> read_manifest(const nlohmann::json& value) {
  RecordReader r(value, kManifestShape);
  RawManifest raw;
  Manifest& m = raw.manifest;
  m.schema_version = r.get<std::uint32_t>("schemaVersion");
  m.version = r.get<std::string>("version");
  m.sequence = r.get<std::uint64_t>("sequence");
  m.platform = r.get<std::string>("platform");
  m.minecraft_version = r.get<std::string>("minecraftVersion");
  m.neoforge_version = r.get<std::string>("neoForgeVersion");
  auto entries = r.list("files", read_entry);
  // Modes and files are pushed in step, so raw.modes[i] is the mode of files[i], which
  // check_release_manifest relies on when it checks each path.
  for (RawEntry& entry : entries) {
    raw.modes.push_back(std::move(entry.mode));
    m.files.push_back(std::move(entry.entry));
  }
  return r.finish(std::move(raw));
}

Result<Envelope> read_envelope(const nlohmann::json& value) { return read_signed_envelope(value); }

Result<Envelope> read_envelope_text(std::string_view text) {
  QM_TRY_ASSIGN(value, parse_json(text, {.repeated_key_rule = envelope_repeated_keys()}));
  return read_envelope(value);
}

Result<std::array<std::uint8_t, 32>> parse_hex32(std::string_view text) {
  auto bytes = hex_decode_fixed<32>(text);
  // Any text that does not decode to 32 bytes gets this same message.
  if (!bytes) return fail(messages::kBadSignatureOrHash);
  return *bytes;
}

Result<void> serialize_envelope(const Envelope& envelope, std::string& out) {
  auto text = serialize_signed_envelope(envelope);
  if (!text) return fail(messages::kBadManifestText);
  // Appends rather than replaces, and leaves out untouched on failure.
  out += *text;
  return {};
}

}  // namespace qm::update

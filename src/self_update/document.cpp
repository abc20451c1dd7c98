/*
 * Reads, checks and judges the signed launcher update document. parse_envelope parses the JSON
 * text, with a repeated-key rule that depends on whether the key lies inside the signed manifest,
 * and reads it into an envelope. verify_update_envelope first checks the signature with the given
 * key, then reads the manifest into typed fields. It accepts the manifest only when it is approved
 * (or post-install), of schema 1 and kind launcher, not older than the running version or the
 * receipt, pointing at the canonical installer URL, with a size in range and a well-formed digest.
 * Each refusal is a text from the update messages.
 */
#include "self_update/document.h"

#include <cctype>

#include "common/encoding.h"
#include "common/json.h"
#include "common/json_record.h"
#include "network/backend.h"
#include "self_update/messages.h"
#include "self_update/semver.h"

namespace qm::self_update {
namespace {

constexpr std::uint64_t kMinInstallerSize = 2;
constexpr std::uint64_t kMaxInstallerSize = 536870912;  // 512 MiB

constexpr std::string_view kManifestFields[] = {"schemaVersion", "kind",         "version",
                                                "sequence",      "installerUrl", "size",
                                                "sha256",        "mandatory",    "approved"};
constexpr RecordShape kManifestShape{"struct Manifest", kManifestFields, true};

// Integers must be written as non-negative whole numbers: "-0" reads as a signed zero and is a
// negative form all the same.
template <class T>
Result<T> read_whole(const nlohmann::json& value) {
  // Values such as 1.0 or -1 are refused here; the range of T is left to read_integer.
  if (!value.is_number_unsigned()) return fail("expected a non-negative integer");
  return read_integer<T>(value);
}

Result<Manifest> read_manifest(const nlohmann::json& value) {
  RecordReader r(value, kManifestShape);
  Manifest m;
  m.schema_version = r.get_with("schemaVersion", read_whole<std::uint32_t>);
  m.kind = r.get<std::string>("kind");
  m.version = r.get<std::string>("version");
  m.sequence = r.get_with("sequence", read_whole<std::uint64_t>);
  m.installer_url = r.get<std::string>("installerUrl");
  m.size = r.get_with("size", read_whole<std::uint64_t>);
  m.sha256 = r.get<std::string>("sha256");
  m.mandatory = r.get<bool>("mandatory");
  m.approved = r.get<bool>("approved");
  return r.finish(std::move(m));
}

}  // namespace

Result<Envelope> parse_envelope(std::string_view text_in) {
  JsonLimits limits;
  limits.repeated_key_rule = [](std::span<const JsonStep> path, std::string_view) {
    return inside_signed_manifest(path, 0);
  };
  auto value = parse_json(text_in, limits);
  // A JSON syntax failure and a wrong envelope shape both give the same kBadManifest text.
  if (!value) return fail(text(messages::kBadManifest));
  auto envelope = read_signed_envelope(*value);
  if (!envelope) return fail(text(messages::kBadManifest));
  return std::move(*envelope);
}

Result<std::string> serialize_envelope(const Envelope& envelope) {
  auto written = serialize_signed_envelope(envelope);
  if (!written) return fail(text(messages::kBadManifestText));
  return std::move(*written);
}

Result<std::array<std::uint8_t, 32>> parse_hex_digest(std::string_view digest) {
  auto bytes = hex_decode_fixed<32>(digest);
  if (!bytes) return fail(text(messages::kBadSignatureForm));
  return *bytes;
}

std::string api_text(const Config& config) {
  std::string api = config.backend_base;
  // The configuration is validated before anything runs, so the base always parses here.
  if (Result<Url> base = network::parse_backend_base(config.backend_base)) api = base->serialize();
  if (api.ends_with('/')) api.pop_back();
  return api;
}

std::string canonical_installer_url(const Config& config, std::string_view version) {
  return api_text(config) + "/launcher/versions/" + std::string(version) + "/" +
         config.launcher_installer_name;
}

Result<std::array<std::uint8_t, 32>> update_key(const Config& config) {
  // Surrounding whitespace of the configured key is trimmed; the rest must decode as hex to
  // exactly 32 bytes, otherwise the result is the kBadSignatureForm text.
  std::string_view key = config.release_public_key;
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front())))
    key.remove_prefix(1);
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
  return parse_hex_digest(key);
}

Result<Manifest> verify_update_envelope(const Envelope& envelope, std::string_view current_version,
                                        const Receipt& receipt,
                                        const std::array<std::uint8_t, 32>& public_key,
                                        bool post_install, const Config& config) {
  // Each signature fault maps to its own message, and the manifest is not read until the signature
  // holds.
  const auto signed_ok =
      check_envelope_signature(envelope, public_key, SignatureCheckOrder::kKeyFirst);
  if (!signed_ok) {
    switch (signed_ok.error()) {
      case SignatureFault::kKey:
        return fail(text(messages::kBadSigningKey));
      case SignatureFault::kText:
        return fail(text(messages::kBadManifestText));
      case SignatureFault::kSignatureForm:
        return fail(text(messages::kBadSignatureForm));
      case SignatureFault::kSignature:
        return fail(text(messages::kSignatureInvalid));
    }
  }
  auto read = read_manifest(envelope.manifest);
  if (!read) return fail(text(messages::kBadManifest));
  Manifest& m = *read;
  const std::optional<SemVer> version = parse_semver(m.version);
  if (!version) return fail(text(messages::kBadVersion));
  const std::optional<SemVer> current = parse_semver(current_version);
  if (!current) return fail(text(messages::kBadCurrentVersion));

  auto unsafe = [] { return fail(text(messages::kUnsafeUpdate)); };
  // post_install lets an unapproved manifest through, but every other rule still applies. Sequence
  // 0 is refused, as is any sequence below the receipt's or any version below the running one.
  if (!(m.approved || post_install) || m.schema_version != 1 || m.kind != "launcher" ||
      m.sequence < 1 || m.sequence < receipt.sequence || compare(*version, *current) < 0) {
    return unsafe();
  }
  // An empty receipt version skips these comparisons. For example, receipt (7, 1.4.0) refuses (7,
  // 1.4.1) and (8, 1.3.9) but accepts (8, 1.4.0).
  if (!receipt.version.empty()) {
    if (m.sequence == receipt.sequence && m.version != receipt.version) return unsafe();
    const std::optional<SemVer> accepted = parse_semver(receipt.version);
    // A receipt version that does not parse is reported as a damaged receipt, not as an unsafe
    // update.
    if (!accepted) return fail(text(messages::kReceiptDamaged));
    if (compare(*version, *accepted) < 0) return unsafe();
  }
  if (m.installer_url != canonical_installer_url(config, m.version)) return unsafe();
  // The installer size must lie between 2 bytes and 512 MiB inclusive.
  if (m.size < kMinInstallerSize || m.size > kMaxInstallerSize) return unsafe();
  // Only the form of sha256 is checked here: it must decode to 32 bytes.
  if (!parse_hex_digest(m.sha256)) return unsafe();
  return std::move(m);
}

Result<Manifest> verify_with_update_key(const Envelope& envelope, std::string_view current_version,
                                        const Receipt& receipt, const Config& config) {
  QM_TRY_ASSIGN(key, update_key(config));
  // post_install is always false here, so an unapproved manifest is refused.
  return verify_update_envelope(envelope, current_version, receipt, key, false, config);
}

}  // namespace qm::self_update

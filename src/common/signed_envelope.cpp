/*
 * Reads, writes and verifies the signed envelope. read_signed_envelope pulls the two fields
 * through a RecordReader. serialize_signed_envelope joins the canonical manifest with the
 * compactly written signature. Each check gets a parsed public key and the manifest's canonical
 * text, then decodes the hexadecimal signature and verifies it over the text's bytes.
 * check_text_signature takes text that is already canonical, so it can fail only on the key, the
 * signature's form or the verification.
 */
#include "common/signed_envelope.h"

#include <optional>
#include <string_view>

#include "common/ed25519.h"
#include "common/encoding.h"
#include "common/json_record.h"
#include "common/json_write.h"

namespace qm {
namespace {

// The manifest comes first, matching the array form [M, S], where inside_signed_manifest looks for
// position 0.
constexpr std::string_view kEnvelopeFields[] = {"manifest", "signature"};
constexpr RecordShape kEnvelopeShape{"struct Envelope", kEnvelopeFields, true};

}  // namespace

Result<SignedEnvelope> read_signed_envelope(const nlohmann::json& value) {
  RecordReader r(value, kEnvelopeShape);
  SignedEnvelope envelope;
  envelope.manifest = r.get<nlohmann::json>("manifest");
  envelope.signature = r.get<std::string>("signature");
  return r.finish(std::move(envelope));
}

Result<std::string> serialize_signed_envelope(const SignedEnvelope& envelope) {
  QM_TRY_ASSIGN(manifest, canonical_json(envelope.manifest));
  // Only the manifest's canonical writing can fail. The signature goes through dump_compact so
  // that its quotes and any escapes come out as JSON.
  return "{\"manifest\":" + manifest +
         ",\"signature\":" + dump_compact(nlohmann::json(envelope.signature)) + "}";
}

bool inside_signed_manifest(std::span<const JsonStep> path, std::size_t envelope_depth) {
  // A path no longer than the depth stops at or above the envelope. For depth 0, an empty path
  // gives false and a path whose first step is key "manifest" gives true.
  if (path.size() <= envelope_depth) return false;
  const JsonStep& step = path[envelope_depth];
  return step.in_array ? step.index == 0 : step.key == "manifest";
}

namespace {

SignatureCheck check_signature(const Ed25519PublicKey& key, std::string_view text,
                               std::string_view signature) {
  // Upper-case digits are refused before any arithmetic.
  const auto decoded = hex_decode_fixed<64>(signature);
  // The decoder wants 128 hexadecimal characters for 64 bytes. A bad form is reported before any
  // verification is tried.
  if (!decoded) return std::unexpected(SignatureFault::kSignatureForm);
  if (!verify(key, as_bytes(text), *decoded)) return std::unexpected(SignatureFault::kSignature);
  return {};
}

}  // namespace

SignatureCheck check_envelope_signature(const SignedEnvelope& envelope,
                                        const std::array<std::uint8_t, 32>& public_key,
                                        SignatureCheckOrder order) {
  // Each lambda fills its optional only on success, so both are set by the time they are
  // dereferenced at the end.
  std::optional<Ed25519PublicKey> key;
  std::optional<std::string> text;
  auto take_key = [&] {
    Result<Ed25519PublicKey> parsed = parse_public_key(public_key);
    if (parsed) key = *parsed;
    return parsed.has_value();
  };
  // The nesting bound of the JSON reader keeps the writer from recursing too deep.
  auto take_text = [&] {
    Result<std::string> written = canonical_json(envelope.manifest);
    if (written) text = std::move(*written);
    return written.has_value();
  };
  // When the key and the text both fail, the order decides which of the two faults is returned.
  if (order == SignatureCheckOrder::kKeyFirst) {
    if (!take_key()) return std::unexpected(SignatureFault::kKey);
    if (!take_text()) return std::unexpected(SignatureFault::kText);
  } else {
    if (!take_text()) return std::unexpected(SignatureFault::kText);
    if (!take_key()) return std::unexpected(SignatureFault::kKey);
  }
  return check_signature(*key, *text, envelope.signature);
}

SignatureCheck check_text_signature(std::string_view canonical_text, std::string_view signature,
                                    const std::array<std::uint8_t, 32>& public_key) {
  Result<Ed25519PublicKey> key = parse_public_key(public_key);
  if (!key) return std::unexpected(SignatureFault::kKey);
  return check_signature(*key, canonical_text, signature);
}

}  // namespace qm

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "common/expected.h"
#include "common/json.h"
#include "common/result.h"

namespace qm {

// A signed document as the backend serves it, shared by the game release and the launcher's own
// update: a manifest held as the JSON value it was read as, and the Ed25519 signature over the
// manifest's canonical text (128 lower-case hexadecimal characters). Each caller reads its own
// manifest record from `manifest` once the signature holds, and reports failures in its own words.
struct SignedEnvelope {
  nlohmann::json manifest;
  std::string signature;
};

// Reads {"manifest": M, "signature": S} (exactly these keys) or [M, S]; the error text is the
// record reader's, for the caller's own mapping. Repeated keys are the parser's business: see
// `inside_signed_manifest`.
Result<SignedEnvelope> read_signed_envelope(const nlohmann::json& value);

// The compact text {"manifest":<canonical manifest>,"signature":"..."}. Fails only when the
// manifest cannot be written canonically (text that is not valid UTF-8).
Result<std::string> serialize_signed_envelope(const SignedEnvelope& envelope);

// Whether `path` (from the top of a document) leads into the manifest of an envelope that
// `envelope_depth` steps reach: the envelope's member "manifest" or its position 0. A repeated key
// there keeps its last value, as the signed text does; everywhere else a record refuses it.
bool inside_signed_manifest(std::span<const JsonStep> path, std::size_t envelope_depth);

// The first check of the signature core that failed.
enum class SignatureFault {
  kKey,            // the public key is no point of the curve
  kText,           // the manifest has no canonical text
  kSignatureForm,  // not 128 lower-case hexadecimal characters
  kSignature,      // strict Ed25519 verification failed
};

using SignatureCheck = Expected<void, SignatureFault>;

// Which of the two preparatory checks comes first; the signature's form and the verification
// always follow them. The order only decides which fault a document with several is reported by.
enum class SignatureCheckOrder { kTextFirst, kKeyFirst };

// Verifies the envelope's signature over the canonical text of its manifest with `public_key`,
// strictly (see ed25519.h).
SignatureCheck check_envelope_signature(const SignedEnvelope& envelope,
                                        const std::array<std::uint8_t, 32>& public_key,
                                        SignatureCheckOrder order);

// The same over a canonical text already written (a document read in one pass): the key, the
// signature's form, then the verification.
SignatureCheck check_text_signature(std::string_view canonical_text, std::string_view signature,
                                    const std::array<std::uint8_t, 32>& public_key);

}  // namespace qm

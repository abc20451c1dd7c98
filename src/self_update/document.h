#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/result.h"
#include "common/signed_envelope.h"

namespace qm::self_update {

// The signed launcher update document as served and as kept in "envelope.json" and "job.json".
using Envelope = SignedEnvelope;

// The signed manifest of a launcher update, in its field order.
struct Manifest {
  std::uint32_t schema_version = 0;
  std::string kind;
  std::string version;
  std::uint64_t sequence = 0;
  std::string installer_url;
  std::uint64_t size = 0;
  std::string sha256;
  bool mandatory = false;
  bool approved = false;
};

// The highest update accepted so far; sequence 0 and no version before the first.
struct Receipt {
  std::uint64_t sequence = 0;
  std::string version;
  bool operator==(const Receipt&) const = default;
};

// Reads an envelope from JSON text: {"manifest","signature"} or [M, S]; a key repeated at the
// envelope's level is refused, inside the manifest the last value counts. Fails with "Некорректный
// manifest Launcher".
Result<Envelope> parse_envelope(std::string_view text);

// The envelope as stored: {"manifest":<canonical>,"signature":"..."}.
Result<std::string> serialize_envelope(const Envelope& envelope);

// Exactly 64 characters of 0-9 and a-f, decoded in pairs; otherwise "Некорректная подпись
// обновления".
Result<std::array<std::uint8_t, 32>> parse_hex_digest(std::string_view text);

// "{api}/launcher/versions/{version}/{installer name}", the only address an installer may come
// from; `api` is the backend base without its closing slash.
std::string canonical_installer_url(const Config& config, std::string_view version);

// The backend base without its closing slash: scheme and host (and port).
std::string api_text(const Config& config);

// Checks the envelope against the key, the running version and the receipt; returns the manifest
// it carries or the first failing check's text. `post_install` waives `approved` for the ready
// confirmation of a version that was installed already. Pure: reads no file, sends nothing.
Result<Manifest> verify_update_envelope(const Envelope& envelope, std::string_view current_version,
                                        const Receipt& receipt,
                                        const std::array<std::uint8_t, 32>& public_key,
                                        bool post_install, const Config& config);

// verify_update_envelope with the release key of `config` and `post_install` off.
Result<Manifest> verify_with_update_key(const Envelope& envelope, std::string_view current_version,
                                        const Receipt& receipt, const Config& config);

// The release key of `config` (its text trimmed of surrounding white space).
Result<std::array<std::uint8_t, 32>> update_key(const Config& config);

}  // namespace qm::self_update

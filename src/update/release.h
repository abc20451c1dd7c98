#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/result.h"
#include "common/signed_envelope.h"
#include "common/url.h"
#include "update/base/entry.h"

namespace qm::update {

// The platform text a release must carry to be installed by this build.
inline constexpr std::string_view kReleasePlatform = "linux-x86_64";

// The signed release document as received (the envelope form it shares with the launcher's own
// update); it is also the form of the receipt and of the journal's releases.
using Envelope = SignedEnvelope;

struct Manifest {
  std::uint32_t schema_version = 0;
  std::string version;
  std::uint64_t sequence = 0;
  std::string platform;
  std::string minecraft_version;
  std::string neoforge_version;
  std::vector<Entry> files;
};

// Where the game release comes from and which key signs it.
struct ReleaseChannel {
  Url manifest_url;
  std::array<std::uint8_t, 32> public_key{};
};

// The channel of `config`: "{backend_base}/releases/channels/{channel}/manifest.json" and the
// release key (64 hex digits, surrounding white space ignored).
Result<ReleaseChannel> release_channel(const Config& config);

// Reads an envelope from JSON text: an object {manifest, signature} or the array of both. A key
// repeated at the envelope's own level is refused; inside the manifest the last value counts.
Result<Envelope> read_envelope_text(std::string_view text);
// The same from a parsed value (an envelope inside the journal).
Result<Envelope> read_envelope(const nlohmann::json& value);

// What a release is verified for. One offered for installation must also be installable: no entry
// may be a folder of another ("libraries/k" beside "libraries/k/j.jar", letter case folded), as
// one of the two could never be put in place. The launcher's own records of releases it accepted
// earlier (the receipt, the releases of a journal) are read only to compare with and to undo a
// switch; a record an older launcher accepted must never keep its own switch from being undone.
enum class ReleaseUse { kInstall, kRecord };

// Proves the envelope against the channel and reads the manifest it carries; one player text on
// failure. Pure: reads no file, sends nothing.
Result<Manifest> verify_release_envelope(const Envelope& envelope, const ReleaseChannel& channel,
                                         ReleaseUse use = ReleaseUse::kInstall);

// A signed release read in one pass over its text: the manifest's canonical text (what the
// signature covers) written while its entries are read, without a JSON tree in between.
struct SignedRelease {
  std::string manifest_text;  // canonical
  std::string signature;
  // The manifest record with each entry's mode text as received; absent when the manifest does
  // not have the record's shape (reported only once the signature holds).
  std::optional<Manifest> manifest;
  std::vector<std::string> modes;
};

// Accepts exactly what read_envelope_text accepts (same nesting bound and repeated-key rules);
// the error text is for logs.
Result<SignedRelease> read_signed_release(std::string_view text);

// The checks of verify_release_envelope, in the same order and with the same texts; the
// manifest is moved out of `release`.
Result<Manifest> verify_signed_release(SignedRelease& release, const ReleaseChannel& channel,
                                       ReleaseUse use = ReleaseUse::kInstall);

// The envelope form of a release read in one pass (for the journal and the receipt).
Result<Envelope> to_envelope(const SignedRelease& release);

bool is_allowed_release_url(const Url& url);

// Exactly 64 lower-case hex digits -> 32 bytes; otherwise "Некорректная подпись/hash".
Result<std::array<std::uint8_t, 32>> parse_hex32(std::string_view text);

// Appends {"manifest":<canonical text>,"signature":"..."} to `out`. Fails only when the manifest
// cannot be written canonically, which a verified envelope never is.
Result<void> serialize_envelope(const Envelope& envelope, std::string& out);

}  // namespace qm::update

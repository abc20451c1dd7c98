// The signed release: the envelope reader, the signature check and every rule the verified
// manifest must keep. The fuzzer cannot forge signatures, so each envelope that reads is also
// signed again with the target's own key, which lets its manifest reach the checks behind the
// signature. A verified release keeps its rules, and its envelope writes and reads back the same.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "common/encoding.h"
#include "common/json_write.h"
#include "common/sodium.h"
#include "tests/fuzz/fuzz_check.h"
#include "update/base/messages.h"
#include "update/base/release_path.h"
#include "update/journal.h"
#include "update/release.h"
#include "update/release_read.h"

namespace {

struct Signer {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
  qm::update::ReleaseChannel channel;

  Signer() {
    qm::ensure_sodium();
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    seed.fill(7);
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    channel.manifest_url =
        *qm::parse_url("https://backend.example/releases/channels/alpha/manifest.json");
    std::copy(public_key.begin(), public_key.end(), channel.public_key.begin());
  }

  std::string sign(const std::string& text) const {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         secret_key.data());
    return qm::hex_encode(signature);
  }
};

void check_verified(const qm::update::Envelope& envelope, const qm::update::Manifest& manifest,
                    const Signer& signer) {
  QM_FUZZ_CHECK(manifest.schema_version == 1 && manifest.platform == qm::update::kReleasePlatform);
  QM_FUZZ_CHECK(!manifest.files.empty());
  std::set<std::string> paths;
  for (const qm::update::Entry& entry : manifest.files) {
    QM_FUZZ_CHECK(paths.insert(qm::update::ascii_lower(entry.path)).second);
    QM_FUZZ_CHECK(qm::update::parse_hex32(entry.sha256).has_value());
    const qm::Result<qm::Url> url = qm::parse_url(entry.url);
    QM_FUZZ_CHECK(url.has_value() && url->origin() == signer.channel.manifest_url.origin());
  }

  // The receipt's form: written and read back, the same envelope verifies to the same release.
  std::string written;
  QM_FUZZ_CHECK(qm::update::serialize_envelope(envelope, written).has_value());
  const qm::Result<qm::update::Envelope> again = qm::update::read_envelope_text(written);
  QM_FUZZ_CHECK(again.has_value() && qm::update::same_envelope(*again, envelope));
  const qm::Result<qm::update::Manifest> reverified =
      qm::update::verify_release_envelope(*again, signer.channel);
  QM_FUZZ_CHECK(reverified.has_value() && reverified->files.size() == manifest.files.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Signer signer;
  qm::Result<qm::update::Envelope> envelope =
      qm::update::read_envelope_text(qm::fuzz::as_text(data, size));
  if (!envelope) return 0;
  if (const auto manifest = qm::update::verify_release_envelope(*envelope, signer.channel)) {
    check_verified(*envelope, *manifest, signer);
  }
  (void)qm::update::read_manifest(envelope->manifest);

  const qm::Result<std::string> text = qm::canonical_json(envelope->manifest);
  if (!text) return 0;
  envelope->signature = signer.sign(*text);
  const qm::Result<qm::update::Manifest> manifest =
      qm::update::verify_release_envelope(*envelope, signer.channel);
  if (manifest) {
    check_verified(*envelope, *manifest, signer);
    return 0;
  }
  // Signed over its own canonical text, a manifest is never refused for its signature.
  QM_FUZZ_CHECK(manifest.error() != qm::update::messages::kSignatureInvalid);
  return 0;
}

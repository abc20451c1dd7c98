// The signed release: the envelope reader, the signature check and every rule the verified
// manifest must keep. The fuzzer cannot forge signatures, so each envelope that reads is also
// signed again with the target's own key, which lets its manifest reach the checks behind the
// signature. A verified release keeps its rules, and its envelope writes and reads back the same.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "common/json_write.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/signer.h"
#include "update/base/messages.h"
#include "update/base/release_path.h"
#include "update/journal.h"
#include "update/release.h"
#include "update/release_read.h"

namespace {

// The channel the targets' releases come from, under the fuzz signer's key.
struct Release {
  qm::fuzz::Signer signer{7};
  qm::update::ReleaseChannel channel;

  Release() {
    channel.manifest_url =
        *qm::parse_url("https://backend.example/releases/channels/alpha/manifest.json");
    std::ranges::copy(signer.public_key(), channel.public_key.begin());
  }
};

void check_verified(const qm::update::Envelope& envelope, const qm::update::Manifest& manifest,
                    const Release& release) {
  QM_FUZZ_CHECK(manifest.schema_version == 1 && manifest.platform == qm::update::kReleasePlatform);
  QM_FUZZ_CHECK(!manifest.files.empty());
  std::set<std::string> paths;
  for (const qm::update::Entry& entry : manifest.files) {
    QM_FUZZ_CHECK(paths.insert(qm::update::ascii_lower(entry.path)).second);
    QM_FUZZ_CHECK(qm::update::parse_hex32(entry.sha256).has_value());
    const qm::Result<qm::Url> url = qm::parse_url(entry.url);
    QM_FUZZ_CHECK(url.has_value() && url->origin() == release.channel.manifest_url.origin());
  }

  // The receipt's form: written and read back, the same envelope verifies to the same release.
  std::string written;
  QM_FUZZ_CHECK(qm::update::serialize_envelope(envelope, written).has_value());
  const qm::Result<qm::update::Envelope> again = qm::update::read_envelope_text(written);
  QM_FUZZ_CHECK(again.has_value() && qm::update::same_envelope(*again, envelope));
  const qm::Result<qm::update::Manifest> reverified =
      qm::update::verify_release_envelope(*again, release.channel);
  QM_FUZZ_CHECK(reverified.has_value() && reverified->files.size() == manifest.files.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Release release;
  qm::Result<qm::update::Envelope> envelope =
      qm::update::read_envelope_text(qm::fuzz::as_text(data, size));
  // The one-pass reader accepts the same texts and writes the same canonical text.
  qm::Result<qm::update::SignedRelease> one_pass =
      qm::update::read_signed_release(qm::fuzz::as_text(data, size));
  QM_FUZZ_CHECK(one_pass.has_value() == envelope.has_value());
  if (!envelope) return 0;
  const qm::Result<std::string> canonical = qm::canonical_json(envelope->manifest);
  QM_FUZZ_CHECK(canonical.has_value() && *canonical == one_pass->manifest_text);
  const auto by_tree = qm::update::verify_release_envelope(*envelope, release.channel);
  const auto by_pass = qm::update::verify_signed_release(*one_pass, release.channel);
  QM_FUZZ_CHECK(by_tree.has_value() == by_pass.has_value());
  QM_FUZZ_CHECK(by_tree.has_value() || by_tree.error() == by_pass.error());
  if (by_tree) check_verified(*envelope, *by_tree, release);
  (void)qm::update::read_manifest(envelope->manifest);

  const qm::Result<std::string> text = qm::canonical_json(envelope->manifest);
  if (!text) return 0;
  envelope->signature = release.signer.sign(*text);
  const qm::Result<qm::update::Manifest> manifest =
      qm::update::verify_release_envelope(*envelope, release.channel);
  if (manifest) {
    check_verified(*envelope, *manifest, release);
    return 0;
  }
  // Signed over its own canonical text, a manifest is never refused for its signature.
  QM_FUZZ_CHECK(manifest.error() != qm::update::messages::kSignatureInvalid);
  return 0;
}

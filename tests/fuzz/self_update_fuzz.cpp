// The launcher's own update: the signed document (signed again with the target's key so that its
// manifest reaches the checks behind the signature), the receipt, the job and the version order.
// The first byte picks the reader, the rest is the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/json_write.h"
#include "common/url.h"
#include "self_update/document.h"
#include "self_update/folder.h"
#include "self_update/messages.h"
#include "self_update/semver.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/signer.h"

namespace {

namespace su = qm::self_update;

// One fixed signing key for every run, plus the two config fields the installer URL check reads.
struct Keys {
  qm::fuzz::Signer signer{9};
  qm::Config config;

  Keys() {
    config.backend_base = "https://backend.example/";
    config.launcher_installer_name = "QUELMARIN-Launcher-linux-x86_64-setup.run";
  }
};

// Compares the manifest tree and the signature, the two parts a serialize-then-parse round trip
// must keep.
bool same_envelope(const su::Envelope& a, const su::Envelope& b) {
  return a.manifest == b.manifest && a.signature == b.signature;
}

void check_document(std::string_view text) {
  static const Keys keys;
  qm::Result<su::Envelope> envelope = su::parse_envelope(text);
  if (!envelope) return;
  // The writer may refuse an envelope; only a text it does write has to read back to the same one.
  if (const qm::Result<std::string> written = su::serialize_envelope(*envelope)) {
    const qm::Result<su::Envelope> again = su::parse_envelope(*written);
    QM_FUZZ_CHECK(again.has_value() && same_envelope(*again, *envelope));
  }
  const qm::Result<std::string> canonical = qm::canonical_json(envelope->manifest);
  if (!canonical) return;
  // Replacing the signature with one over the manifest's canonical text makes the signature pass,
  // so any refusal that follows must come from a different rule.
  envelope->signature = keys.signer.sign(*canonical);
  // An empty receipt and one at sequence 5 with a prerelease version show that an accepted
  // manifest never moves back below the receipt's sequence.
  const su::Receipt receipts[] = {{}, {5, "1.2.3-beta.1"}};
  for (const su::Receipt& receipt : receipts) {
    const qm::Result<su::Manifest> manifest = su::verify_update_envelope(
        *envelope, "0.1.23", receipt, keys.signer.public_key(), false, keys.config);
    if (!manifest) {
      QM_FUZZ_CHECK(manifest.error() != su::messages::kSignatureInvalid);
      continue;
    }
    QM_FUZZ_CHECK(manifest->approved && manifest->kind == "launcher");
    QM_FUZZ_CHECK(manifest->sequence >= 1 && manifest->sequence >= receipt.sequence);
    // The installer URL must be exactly the one built from config and version, not any text the
    // document carries.
    QM_FUZZ_CHECK(manifest->installer_url ==
                  su::canonical_installer_url(keys.config, manifest->version));
    QM_FUZZ_CHECK(qm::parse_url(manifest->installer_url).has_value());
    const std::optional<su::SemVer> version = su::parse_semver(manifest->version);
    // An accepted update is never older than the running version 0.1.23.
    QM_FUZZ_CHECK(version && su::compare(*version, *su::parse_semver("0.1.23")) >= 0);
  }
}

void check_receipt(std::string_view text) {
  const qm::Result<su::Receipt> receipt = su::parse_receipt(text);
  if (!receipt) return;
  const qm::Result<su::Receipt> again = su::parse_receipt(su::serialize_receipt(*receipt));
  QM_FUZZ_CHECK(again.has_value() && *again == *receipt);
}

void check_job(std::string_view text) {
  const qm::Result<su::Job> job = su::parse_job(text);
  if (!job) return;
  const qm::Result<std::string> written = su::serialize_job(*job);
  if (!written) return;
  const qm::Result<su::Job> again = su::parse_job(*written);
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(same_envelope(again->envelope, job->envelope) && again->target == job->target &&
                again->parent == job->parent && again->original_hash == job->original_hash);
}

// Reduces a comparison result to -1, 0 or 1, so 7 and 2 both give 1; compare's magnitude is not
// assumed.
int sign_of(int value) { return (value > 0) - (value < 0); }

// Two versions, one per line: the order is total and two versions rank equal exactly when their
// texts are equal.
void check_versions(std::string_view text) {
  const std::size_t line_end = text.find('\n');
  const std::string_view first = text.substr(0, line_end);
  // Without a newline the second version is the first, so the text is compared with itself and
  // must rank equal.
  const std::string_view second =
      line_end == std::string_view::npos ? first : text.substr(line_end + 1);
  const std::optional<su::SemVer> a = su::parse_semver(first);
  const std::optional<su::SemVer> b = su::parse_semver(second);
  // Reflexivity is checked as soon as the first line parses, even when the second does not.
  if (a) QM_FUZZ_CHECK(su::compare(*a, *a) == 0);
  if (!a || !b) return;
  const int order = su::compare(*a, *b);
  // Swapping the operands must flip the sign, e.g. 1 one way and -1 the other, or 0 both ways.
  QM_FUZZ_CHECK(sign_of(order) == -sign_of(su::compare(*b, *a)));
  QM_FUZZ_CHECK((order == 0) == (first == second));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = qm::fuzz::as_text(data + 1, size - 1);
  // Only the first byte modulo 4 counts, so 3, 7 and 255 all select the version check.
  switch (data[0] % 4) {
    case 0:
      check_document(text);
      break;
    case 1:
      check_receipt(text);
      break;
    case 2:
      check_job(text);
      break;
    default:
      check_versions(text);
      break;
  }
  return 0;
}

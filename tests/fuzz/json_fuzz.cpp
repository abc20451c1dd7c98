// The strict JSON reader, the one-pass scanner and the two writers: the scanner reads every text
// as the reader does, whatever the reader accepts stays within its bounds, and both the compact
// and the canonical text read back as the same value.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "common/json.h"
#include "common/json_scan.h"
#include "common/json_write.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/scanned_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the reader's limits; the rest is the text.
  const std::uint8_t mode = data[0];
  const std::string_view text = qm::fuzz::as_text(data + 1, size - 1);
  qm::JsonLimits limits;
  limits.max_depth = (mode & 1) != 0 ? qm::kDocumentDepth : qm::kRecordDepth;
  limits.duplicates = (mode & 2) != 0 ? qm::DuplicateKeys::last_wins : qm::DuplicateKeys::refuse;
  if ((mode & 4) != 0) {
    // A rule that depends on where the object is and on the key, as the record rules do.
    limits.repeated_key_rule = [](std::span<const qm::JsonStep> path, std::string_view key) {
      return path.size() % 2 == 1 || key.starts_with("m");
    };
  }

  // The scanner accepts what the reader accepts when repeated keys keep their last value, and
  // delivers the same value.
  const qm::Result<nlohmann::json> last_wins = qm::parse_json(
      text, {.max_depth = limits.max_depth, .duplicates = qm::DuplicateKeys::last_wins});
  qm::test::ScannedJson scanned(limits.max_depth);
  const qm::JsonScanOutcome outcome = qm::scan_json(text, scanned);
  QM_FUZZ_CHECK((outcome.kind == qm::JsonScanOutcome::kAccepted) == last_wins.has_value());
  if (last_wins) {
    QM_FUZZ_CHECK(qm::test::same_json(scanned.value, *last_wins));
    QM_FUZZ_CHECK(scanned.strings_as_promised);
  }

  const qm::Result<nlohmann::json> value = qm::parse_json(text, limits);
  if (!value) return 0;
  QM_FUZZ_CHECK(qm::fuzz::depth_of(*value) <= limits.max_depth);

  // Read again, the written text gives the same value; it has no repeated key left.
  limits.duplicates = qm::DuplicateKeys::refuse;
  limits.repeated_key_rule = nullptr;
  const std::string compact = qm::dump_compact(*value);
  const qm::Result<nlohmann::json> again = qm::parse_json(compact, limits);
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(*again == *value);
  QM_FUZZ_CHECK(qm::dump_compact(*again) == compact);

  // Every string the reader accepts is valid UTF-8, so the canonical writer never fails on it.
  const qm::Result<std::string> canonical = qm::canonical_json(*value);
  QM_FUZZ_CHECK(canonical.has_value());
  const qm::Result<nlohmann::json> from_canonical = qm::parse_json(*canonical, limits);
  QM_FUZZ_CHECK(from_canonical.has_value());
  QM_FUZZ_CHECK(*from_canonical == *value);
  QM_FUZZ_CHECK(qm::canonical_json(*from_canonical) == canonical);
  return 0;
}

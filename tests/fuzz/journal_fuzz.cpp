// The update journal: whatever reads is written back to a text that reads to the same journal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "update/journal.h"

namespace {

bool same_journal(const qm::update::Journal& a, const qm::update::Journal& b) {
  if (a.previous.has_value() != b.previous.has_value()) return false;
  if (a.previous && !qm::update::same_envelope(*a.previous, *b.previous)) return false;
  if (!qm::update::same_envelope(a.target, b.target) || a.committed != b.committed) return false;
  if (a.changes.size() != b.changes.size()) return false;
  for (std::size_t i = 0; i < a.changes.size(); ++i) {
    if (a.changes[i].path != b.changes[i].path || a.changes[i].backup != b.changes[i].backup)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qm::Result<qm::update::Journal> journal =
      qm::update::read_journal(qm::fuzz::as_text(data, size));
  if (!journal) return 0;
  // The writer may refuse a manifest it cannot write canonically, but never writes it wrongly.
  const qm::Result<std::string> written = qm::update::serialize_journal(*journal);
  if (!written) return 0;
  const qm::Result<qm::update::Journal> again = qm::update::read_journal(*written);
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(same_journal(*again, *journal));
  QM_FUZZ_CHECK(qm::update::serialize_journal(*again) == written);
  return 0;
}

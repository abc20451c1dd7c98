// The verification stamp index: whatever reads is written back to a text that reads to the same
// records.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "update/cache/asset_cache.h"

namespace {

bool same_records(const std::map<std::string, qm::update::Record>& a,
                  const std::map<std::string, qm::update::Record>& b) {
  if (a.size() != b.size()) return false;
  for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
    if (left->first != right->first || left->second.sha != right->second.sha ||
        left->second.stamp != right->second.stamp ||
        left->second.verified != right->second.verified)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto records = qm::update::read_index(qm::fuzz::as_text(data, size));
  // The fast reader takes only texts the lenient reader reads, with the same records.
  if (const auto fast = qm::update::read_compact_index(qm::fuzz::as_text(data, size))) {
    QM_FUZZ_CHECK(records.has_value() && fast->size() == records->size());
    for (const auto& [path, record] : *records) {
      const auto found = fast->find(path);
      QM_FUZZ_CHECK(found != fast->end() && found->second.sha == record.sha &&
                    found->second.stamp == record.stamp &&
                    found->second.verified == record.verified);
    }
  }
  if (!records) return 0;
  const std::string written = qm::update::serialize_index(*records);
  const auto again = qm::update::read_index(written);
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(same_records(*again, *records));
  QM_FUZZ_CHECK(qm::update::serialize_index(*again) == written);
  return 0;
}

// The settings file: whatever reads is written back (the file's own form) to a text that reads
// to the same settings.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "common/json.h"
#include "settings/settings.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qm::Result<nlohmann::json> value = qm::parse_json(qm::fuzz::as_text(data, size));
  if (!value) return 0;
  const qm::Result<qm::settings::Settings> settings = qm::settings::read_settings(*value);
  if (!settings) return 0;
  (void)qm::settings::settings_in_range(*settings);

  const std::string written = qm::settings::serialize_settings(*settings);
  const qm::Result<nlohmann::json> written_value = qm::parse_json(written);
  QM_FUZZ_CHECK(written_value.has_value());
  const qm::Result<qm::settings::Settings> again = qm::settings::read_settings(*written_value);
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(*again == *settings);
  QM_FUZZ_CHECK(qm::settings::serialize_settings(*again) == written);
  return 0;
}

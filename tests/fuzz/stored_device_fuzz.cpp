// The device credential as read back from the system's password storage, which other programs
// of the user can write: a record that reads is written back to bytes that read to the same
// record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/stored_device.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto device = qm::device::parse_stored_device(qm::fuzz::as_text(data, size));
  if (!device) return 0;
  QM_FUZZ_CHECK(size <= qm::device::kMaxStoredDeviceBytes);
  (void)qm::device::is_device_for_endpoint(*device, "https://backend.example/");
  const qm::Result<std::string> written = qm::device::write_stored_device(*device);
  if (!written) return 0;
  const auto again = qm::device::parse_stored_device(*written);
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(*again == *device);
  return 0;
}

// Frames from the Discord client's local socket, which any process of the user can serve: the
// header's length is bounded before anything is allocated, and a payload reads as JSON within the
// document depth or is refused.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/json.h"
#include "presence_ipc/client.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ipc = qm::presence_ipc;
  if (size < 8) return 0;
  const std::span<const std::uint8_t, 8> header(data, 8);
  const qm::Result<ipc::FrameHeader> head = ipc::read_frame_header(header);
  const std::uint32_t length =
      data[4] | data[5] << 8 | data[6] << 16 | static_cast<std::uint32_t>(data[7]) << 24;
  QM_FUZZ_CHECK(head.has_value() == (length <= ipc::kMaxPayload));
  if (!head) return 0;
  QM_FUZZ_CHECK(head->length == length &&
                head->opcode == static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                           data[3] << 24));

  // The payload as the socket would deliver it; a shorter one never reaches the reader.
  const std::span<const std::uint8_t> rest(data + 8, size - 8);
  if (rest.size() < head->length) return 0;
  const qm::Result<ipc::IpcFrame> frame =
      ipc::read_frame_payload(head->opcode, rest.first(head->length));
  if (!frame) return 0;
  QM_FUZZ_CHECK(qm::fuzz::depth_of(frame->payload) <= qm::kDocumentDepth);
  if (ipc::is_ready(*frame)) {
    QM_FUZZ_CHECK(frame->opcode == ipc::kOpFrame && frame->payload.at("evt") == "READY");
  }
  return 0;
}

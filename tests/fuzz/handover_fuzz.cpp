// The hand-over a second start sends over the instance socket, which any process of the user can
// reach: a body that decodes is encoded back to a frame that decodes to the same message, and the
// frame size read from the first four bytes is bounded.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/api/handover.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = qm::fuzz::as_text(data, size);
  if (const std::optional<std::size_t> frame_size = qm::shell::handover_frame_size(input)) {
    QM_FUZZ_CHECK(*frame_size >= 4 && *frame_size <= qm::shell::kMaxHandoverBytes + 4);
  }
  (void)qm::shell::decode_handover(input);

  // The input as the body of a well-framed hand-over.
  std::string frame(4, '\0');
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (8 * (3 - i))) & 0xff);
  frame += input;
  const std::optional<qm::shell::HandoverMessage> message = qm::shell::decode_handover(frame);
  if (!message) return 0;
  QM_FUZZ_CHECK(size <= qm::shell::kMaxHandoverBytes);
  const std::optional<qm::shell::HandoverMessage> again =
      qm::shell::decode_handover(qm::shell::encode_handover(*message));
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(again->args == message->args && again->cwd == message->cwd &&
                again->activation_token == message->activation_token);
  return 0;
}

// The game server's reply to the server-list ping, read as the ping reads it from the stream: a
// VarInt length, bounded, then the status body. Counts that read are within their limits, and
// every length the launcher writes reads back as itself.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "server_status/ping_protocol.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ss = qm::server_status;
  const std::span<const std::uint8_t> input(data, size);

  // The frame length, fed byte by byte as from the stream, agrees with the reader over a span.
  ss::VarIntReader length;
  std::size_t used = 0;
  bool done = false;
  while (!done && used < input.size()) {
    const qm::Result<bool> step = length.feed(input[used++]);
    if (!step) break;
    done = *step;
  }
  QM_FUZZ_CHECK(used <= 5);
  std::size_t cursor = 0;
  const qm::Result<std::uint32_t> read = ss::read_varint(input, cursor);
  QM_FUZZ_CHECK(read.has_value() == done);
  if (read) QM_FUZZ_CHECK(*read == length.value && cursor == used);

  if (done && length.value != 0 && length.value <= ss::kMaxFrameBody &&
      input.size() - used >= length.value) {
    const auto counts = ss::parse_status_response(input.subspan(used, length.value));
    if (counts) {
      QM_FUZZ_CHECK(counts->online <= ss::kMaxPlayers);
      QM_FUZZ_CHECK(counts->max >= 1 && counts->max <= ss::kMaxPlayers);
    }
  }

  if (size >= 4) {
    const std::uint32_t value =
        data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    std::vector<std::uint8_t> written;
    ss::write_varint(written, value);
    std::size_t at = 0;
    const qm::Result<std::uint32_t> back = ss::read_varint(written, at);
    QM_FUZZ_CHECK(back.has_value() && *back == value && at == written.size());
  }
  return 0;
}

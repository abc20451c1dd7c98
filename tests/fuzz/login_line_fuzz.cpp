// The game's login-request line, decoded as the output reader decodes it: every line is refused
// with one of the channel's texts, and only a well-formed request for this server reaches the
// credential store (which here holds no device, so nothing is ever sent).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "device/messages.h"
#include "game_session/login_channel.h"
#include "game_session/messages.h"
#include "platform/credential_store.h"
#include "platform/file.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

class EmptyStore final : public qm::platform::CredentialStore {
 public:
  qm::OsResult<std::optional<std::string>> load(std::string_view, qm::platform::Prompt) override {
    ++loads;
    return std::optional<std::string>();
  }
  qm::OsResult<void> store(std::string_view, std::string_view, std::string_view) override {
    std::abort();
  }
  qm::OsResult<void> remove(std::string_view, qm::platform::Prompt) override { std::abort(); }

  int loads = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace messages = qm::game_session::messages;
  const std::string line = qm::decode_utf8_lossy(qm::fuzz::as_text(data, size));

  EmptyStore store;
  qm::game_session::GameSession session;
  session.base_url = *qm::parse_url("https://backend.example/");
  session.context.credentials = &store;
  // No open file: the line must never get as far as an answer.
  qm::platform::File closed;
  const qm::Result<void> handled = qm::game_session::handle_login_request(line, session, closed);
  QM_FUZZ_CHECK(!handled.has_value());
  const std::string& error = handled.error();
  QM_FUZZ_CHECK(error == messages::kNoLoginRequest || error == messages::kLoginRequestTooLarge ||
                error == messages::kBadLoginRequest || error == messages::kWrongServerOrRequest ||
                error == qm::device::messages::kDeviceNotConfirmed);
  QM_FUZZ_CHECK((store.loads > 0) == (error == qm::device::messages::kDeviceNotConfirmed));
  if (store.loads > 0) QM_FUZZ_CHECK(line.find(qm::game_session::kLoginTag) != std::string::npos);

  const std::string_view trimmed = qm::game_session::trim_unicode_white_space(line);
  QM_FUZZ_CHECK(trimmed.data() >= line.data() &&
                trimmed.data() + trimmed.size() <= line.data() + line.size());
  QM_FUZZ_CHECK(qm::is_valid_utf8(trimmed));
  return 0;
}

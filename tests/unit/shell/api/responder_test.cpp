/*
 * Checks Responder, which wraps a callback that sends one envelope. The first ok or fail sends
 * {"ok":true,"value":...} or {"ok":false,"error":...}, and any later answer is ignored. A
 * responder destroyed without answering sends an internal-error envelope. error_envelope puts any
 * text into the error field as one JSON string.
 */
#include "shell/api/responder.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::shell {
namespace {

TEST(Responder, AnswersExactlyOnce) {
  std::vector<std::string> sent;
  {
    Responder responder([&](std::string envelope) { sent.push_back(std::move(envelope)); });
    // The value is raw JSON and is placed unchanged after "value":.
    responder.ok("[1]");
    responder.fail("второй ответ");
    responder.ok("null");
  }
  EXPECT_EQ(sent, std::vector<std::string>{R"({"ok":true,"value":[1]})"});
}

TEST(Responder, DroppedUnansweredAnswersTheInternalError) {
  std::vector<std::string> sent;
  {
    Responder responder([&](std::string envelope) { sent.push_back(std::move(envelope)); });
    // The moved-from responder sends nothing; only moved, once it is destroyed unanswered, sends
    // the one error.
    Responder moved = std::move(responder);
  }
  EXPECT_EQ(sent, std::vector<std::string>{R"({"ok":false,"error":"Внутренняя ошибка"})"});
}

TEST(Responder, ErrorTextIsOneJsonString) {
  // A quote, a backslash and a newline are escaped, while "</script>" and U+2028 stay literal,
  // unlike in emit_script.
  EXPECT_EQ(error_envelope("a\"b\\c\n</script>\xE2\x80\xA8"),
            R"({"ok":false,"error":"a\"b\\c\n</script>)"
            "\xE2\x80\xA8"
            R"("})");
  // An invalid byte becomes the replacement character U+FFFD, so the envelope stays valid UTF-8.
  EXPECT_EQ(error_envelope("\xff"), R"({"ok":false,"error":")"
                                    "\xEF\xBF\xBD"
                                    R"("})");
}

}  // namespace
}  // namespace qm::shell

/*
 * Checks which links open_telegram accepts and the normalised URL it passes to the opener. The
 * opener is a callback that records each URL, so a refused link must both return
 * kInvalidTelegramLink and leave the record empty. The cases fix the rules: https only, the
 * configured host exactly and with its default port, no user info or fragment, a path name of
 * limited length and characters, and a query of exactly one start value.
 */
#include "account/telegram_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/messages.h"

namespace qm::account {
namespace {

// Start values of 32 and 64 characters are accepted; lengths of 31 and 65 are refused.
const std::string k32(32, 'A');
const std::string k64(64, 'z');

// Only the short host matters to these cases; every other Config field stays default.
Config telegram_config() {
  Config config;
  config.telegram_short_host = "t.me";
  return config;
}

struct LinkCase {
  std::string link;
  // An empty opened field marks a case that must be refused.
  std::string opened;  // empty when refused
};

class TelegramLink : public testing::TestWithParam<LinkCase> {};

TEST_P(TelegramLink, OpensExactlyTheAllowedLinksInNormalisedForm) {
  std::vector<std::string> opened;
  auto result = open_telegram(telegram_config(), GetParam().link, [&](const std::string& url) {
    opened.push_back(url);
    return Result<void>();
  });
  // A refusal must happen before the opener runs, so nothing may be recorded.
  if (GetParam().opened.empty()) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), messages::kInvalidTelegramLink);
    EXPECT_TRUE(opened.empty());
    return;
  }
  ASSERT_TRUE(result) << result.error();
  // Exactly one open, with the normalised text, is expected.
  EXPECT_EQ(opened, std::vector<std::string>{GetParam().opened});
}

// From the cases: names of 5 and 32 characters pass while 4 and 33 fail; a hyphen or an escaped
// underscore in the path is refused; "+" or "%2B" in the start value is refused; and an escaped
// letter in the query key still reads as "start".
INSTANTIATE_TEST_SUITE_P(
    Links, TelegramLink,
    testing::Values(
        LinkCase{"https://t.me/quelmarin_bot?start=" + k32,
                 "https://t.me/quelmarin_bot?start=" + k32},
        // The parser lower-cases the host and drops the default port; the normalised text is
        // what opens.
        LinkCase{"https://T.ME:443/Bot_name?start=" + k32, "https://t.me/Bot_name?start=" + k32},
        LinkCase{"HTTPS://t.me/abcde?start=" + k64, "https://t.me/abcde?start=" + k64},
        LinkCase{"https://t.me/" + std::string(32, 'b') + "?start=" + k32,
                 "https://t.me/" + std::string(32, 'b') + "?start=" + k32},
        // A percent-escaped letter counts as that letter; the link keeps its escape.
        LinkCase{"https://t.me/quelmarin_bot?start=%41" + std::string(31, 'A'),
                 "https://t.me/quelmarin_bot?start=%41" + std::string(31, 'A')},
        // The form reader skips empty pieces.
        LinkCase{"https://t.me/quelmarin_bot?start=" + k32 + "&",
                 "https://t.me/quelmarin_bot?start=" + k32 + "&"},
        // Refused: scheme, look-alike hosts, ports, user info, fragments.
        LinkCase{"http://t.me/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://t.me.evil.example/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://evil-t.me/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://t.me./quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://telegram.me/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://t.me:8443/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://t.me:80/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://user@t.me/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://:pw@t.me/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://t.me@evil.example/quelmarin_bot?start=" + k32, ""},
        LinkCase{"https://t.me/quelmarin_bot?start=" + k32 + "#frag", ""},
        LinkCase{"https://t.me/quelmarin_bot?start=" + k32 + "#", ""},
        // Refused: paths.
        LinkCase{"https://t.me/abcd?start=" + k32, ""},
        LinkCase{"https://t.me/" + std::string(33, 'b') + "?start=" + k32, ""},
        LinkCase{"https://t.me/quelmarin/bot?start=" + k32, ""},
        LinkCase{"https://t.me/quelmarin_bot/?start=" + k32, ""},
        LinkCase{"https://t.me/quelmarin%5Fbot?start=" + k32, ""},
        LinkCase{"https://t.me/quel-marin?start=" + k32, ""},
        LinkCase{"https://t.me/?start=" + k32, ""},
        // Refused: queries.
        LinkCase{"https://t.me/quelmarin_bot", ""}, LinkCase{"https://t.me/quelmarin_bot?", ""},
        LinkCase{"https://t.me/quelmarin_bot?start=" + std::string(31, 'A'), ""},
        LinkCase{"https://t.me/quelmarin_bot?start=" + std::string(65, 'A'), ""},
        LinkCase{"https://t.me/quelmarin_bot?Start=" + k32, ""},
        LinkCase{"https://t.me/quelmarin_bot?start=" + k32 + "&start=" + k32, ""},
        LinkCase{"https://t.me/quelmarin_bot?start=" + k32 + "&x=1", ""},
        LinkCase{"https://t.me/quelmarin_bot?start=" + std::string(31, 'A') + "+", ""},
        LinkCase{"https://t.me/quelmarin_bot?start=" + std::string(31, 'A') + "%2B", ""},
        LinkCase{"https://t.me/quelmarin_bot?st%61rt=" + k32,
                 "https://t.me/quelmarin_bot?st%61rt=" + k32},
        // Not a URL at all.
        LinkCase{"t.me/quelmarin_bot?start=" + k32, ""}, LinkCase{"", ""}));

// When the opener fails, the result is kCouldNotOpenTelegram rather than the opener's own error
// text.
TEST(TelegramLinkOpener, AFailedOpenIsReported) {
  auto result = open_telegram(telegram_config(), "https://t.me/quelmarin_bot?start=" + k32,
                              [](const std::string&) { return Result<void>(fail("no handler")); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), messages::kCouldNotOpenTelegram);
}

}  // namespace
}  // namespace qm::account

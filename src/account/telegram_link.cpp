/*
 * Checks that a link the page wants opened is exactly a bot deep link on the configured short
 * host, then opens the re-serialised URL through the given callback.
 */
#include "account/telegram_link.h"

#include "account/messages.h"
#include "account/url_safe_token.h"

namespace qm::account {
namespace {

bool is_bot_name(std::string_view name) {
  if (name.size() < 5 || name.size() > 32) return false;
  for (char c : name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Result<Url> check_telegram_link(const Config& config, std::string_view link) {
  auto url = parse_url(link);
  if (!url) return fail(messages::kInvalidTelegramLink);
  if (url->scheme != "https" || url->host != config.telegram_short_host || url->port ||
      !url->username.empty() || !url->password.empty() || url->fragment) {
    return fail(messages::kInvalidTelegramLink);
  }
  // The path is taken to begin with '/', which substr(1) drops: "/my_bot" checks "my_bot", while a
  // second segment puts '/' into the name and fails.
  if (!is_bot_name(std::string_view(url->path).substr(1)))
    return fail(messages::kInvalidTelegramLink);
  if (!url->query) return fail(messages::kInvalidTelegramLink);
  auto pairs = parse_form_query(*url->query);
  // A query such as "start=x&start=y" yields two pairs and fails, as does any pair besides start.
  if (pairs.size() != 1 || pairs[0].name != "start" || !is_url_safe_token(pairs[0].value)) {
    return fail(messages::kInvalidTelegramLink);
  }
  return *url;
}

Result<void> open_telegram(const Config& config, std::string_view link, const OpenLink& open_link) {
  QM_TRY_ASSIGN(url, check_telegram_link(config, link));
  // The opener's own failure reason is replaced by the fixed text the page expects.
  if (!open_link(url.serialize())) return fail(messages::kCouldNotOpenTelegram);
  return {};
}

}  // namespace qm::account

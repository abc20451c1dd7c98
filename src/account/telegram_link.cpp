#include "account/telegram_link.h"

#include <optional>
#include <utility>
#include <vector>

#include "account/messages.h"
#include "account/url_safe_token.h"

namespace qm::account {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one name or value of application/x-www-form-urlencoded text: '+' is a space, "%XX"
// the byte XX, and a '%' not followed by two hexadecimal digits stays as it is.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The name-value pairs of a query, empty pieces skipped, as a form parser reads them.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (true) {
    std::size_t end = query.find('&');
    std::string_view piece = query.substr(0, end);
    if (!piece.empty()) {
      std::size_t equals = piece.find('=');
      std::string_view name = piece.substr(0, equals);
      std::string_view value =
          equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
      pairs.emplace_back(form_decode(name), form_decode(value));
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return pairs;
}

bool is_bot_name(std::string_view name) {
  if (name.size() < 5 || name.size() > 32) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Result<Url> check_telegram_link(const Config& config, std::string_view link) {
  auto url = parse_url(link);
  if (!url) return fail(kInvalidTelegramLink);
  if (url->scheme != "https" || url->host != config.telegram_short_host || url->port ||
      !url->username.empty() || !url->password.empty() || url->fragment) {
    return fail(kInvalidTelegramLink);
  }
  if (!is_bot_name(std::string_view(url->path).substr(1))) return fail(kInvalidTelegramLink);
  if (!url->query) return fail(kInvalidTelegramLink);
  auto pairs = form_pairs(*url->query);
  if (pairs.size() != 1 || pairs[0].first != "start" || !is_url_safe_token(pairs[0].second)) {
    return fail(kInvalidTelegramLink);
  }
  return *url;
}

Result<void> open_telegram(const Config& config, std::string_view link,
                           const OpenLink& open_link) {
  QM_TRY_ASSIGN(url, check_telegram_link(config, link));
  if (!open_link(url.serialize())) return fail(kCouldNotOpenTelegram);
  return {};
}

}  // namespace qm::account

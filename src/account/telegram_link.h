#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/result.h"
#include "common/url.h"

namespace qm::account {

// Hands a URL to the desktop's default handler; a failure means nothing was started.
using OpenLink = std::function<Result<void>(const std::string& url)>;

// The link when it has exactly the shape of a bot deep link on the messenger's short-link host
// (https, that host, no port, no user info, no fragment, a bot name of 5-32 [A-Za-z0-9_] as the
// only path segment, and exactly one form pair "start" holding a URL-safe token); else
// "Invalid Telegram link".
Result<Url> check_telegram_link(const Config& config, std::string_view link);

// The command body: checks the link and opens its normalised text (never the text the page
// sent). Fails with "Invalid Telegram link" or "Could not open Telegram".
Result<void> open_telegram(const Config& config, std::string_view link, const OpenLink& open_link);

}  // namespace qm::account

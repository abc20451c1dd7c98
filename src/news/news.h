#pragma once

#include <chrono>
#include <string>

#include "common/config.h"
#include "common/result.h"

namespace qm::news {

// The whole exchange, from connecting to the body's last byte.
inline constexpr std::chrono::milliseconds kNewsTimeout{10000};

// Fetches the backend's news feed (GET "/api/launcher/news", no fallback address, no redirect)
// and answers it as compact JSON text with its object keys sorted; the page checks the posts.
// Fails "Новости временно недоступны" (no reply, a status outside 2xx, a broken body, the time-out
// ran out, a feed nested deeper than can be passed on), "Некорректная лента новостей" (over 1 MiB,
// not JSON), "Invalid endpoint" or the backend base's own text. Blocks; runs on the pool.
Result<std::string> launcher_news(const Config& config,
                                  std::chrono::milliseconds timeout = kNewsTimeout);

}  // namespace qm::news

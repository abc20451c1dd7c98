#include "news/news.h"

#include "common/json.h"
#include "common/json_messages.h"
#include "common/json_write.h"
#include "network/backend.h"
#include "network/http.h"
#include "news/messages.h"

namespace qm::news {
namespace {

constexpr std::size_t kMaxFeedBytes = 1048576;

// Takes the body only after a 2xx head, and stops as soon as it would pass 1 MiB. Each stop
// carries the text the command then fails with.
class FeedSink final : public network::BodySink {
 public:
  Result<void> on_head(const network::HttpHead& head) override {
    if (head.status < 200 || head.status > 299) return fail(messages::kNewsUnavailable);
    return {};
  }
  Result<void> on_body(std::string_view bytes) override {
    if (bytes.size() > kMaxFeedBytes - body_.size()) {
      too_large_ = true;
      return fail(messages::kInvalidNewsFeed);
    }
    body_.append(bytes);
    return {};
  }

  bool too_large() const { return too_large_; }
  std::string& body() { return body_; }

 private:
  std::string body_;
  bool too_large_ = false;
};

}  // namespace

Result<std::string> launcher_news(const Config& config, std::chrono::milliseconds timeout) {
  QM_TRY_ASSIGN(base, network::parse_backend_base(config.backend_base));
  Result<Url> url = network::backend_endpoint(base, "/api/launcher/news");
  if (!url) return fail(messages::kInvalidEndpoint);

  network::HttpRequest request = network::make_request("GET", std::move(*url), config);
  request.connect_timeout = std::chrono::milliseconds(0);  // only the total bounds the exchange
  request.total_timeout = timeout;
  FeedSink sink;
  auto head = network::send_streaming(request, sink);
  if (sink.too_large()) return fail(messages::kInvalidNewsFeed);
  if (!head) return fail(messages::kNewsUnavailable);
  if (head->status < 200 || head->status > 299) return fail(messages::kNewsUnavailable);

  // Passed through to the page, which writes it out again: the depth bound keeps a feed of a few
  // hundred thousand nested arrays from overflowing the stack of every writer after us. Such a
  // feed is JSON, only not one this launcher can pass on, so it counts as no feed at all.
  Result<nlohmann::json> feed = parse_json(
      sink.body(), {.max_depth = kDocumentDepth, .duplicates = DuplicateKeys::last_wins});
  if (!feed && feed.error() == json_messages::kTooDeep) {
    return fail(messages::kNewsUnavailable);
  }
  if (!feed) return fail(messages::kInvalidNewsFeed);
  return dump_compact(*feed);
}

}  // namespace qm::news

/*
 * Downloads the release document over HTTP with retries and a size limit. fetch_manifest runs up
 * to four attempts on one session. Each attempt streams the reply into a ManifestSink, which
 * rejects a non-2xx status or an oversized body and records why it stopped.
 */
#include "update/manifest_fetch.h"

#include <charconv>
#include <chrono>

#include "update/base/messages.h"

namespace qm::update {
namespace {

constexpr std::size_t kMaxManifestBytes = 16777216;
constexpr int kAttempts = 4;

class ManifestSink final : public network::BodySink {
 public:
  Result<void> on_head(const network::HttpHead& head) override {
    head_seen = true;
    if (head.status < 200 || head.status > 299) return stop(messages::manifest_http(head.status));
    if (const auto length = head.header("content-length")) {
      std::uint64_t announced = 0;
      const auto [end, error] =
          std::from_chars(length->data(), length->data() + length->size(), announced);
      // An overflowing length counts as too large. A length that does not parse at all is ignored,
      // and the body limit still applies.
      if (error == std::errc::result_out_of_range ||
          (error == std::errc() && announced > kMaxManifestBytes)) {
        return stop(messages::kManifestTooLarge);
      }
    }
    return {};
  }
  Result<void> on_body(std::string_view bytes) override {
    // The limit covers the whole body across all chunks.
    if (body_.size() + bytes.size() > kMaxManifestBytes) {
      return stop(messages::kManifestTooLarge);
    }
    body_.append(bytes);
    return {};
  }

  bool head_seen = false;
  std::optional<std::string> failure;
  std::string body_;

 private:
  std::unexpected<std::string> stop(std::string_view text) {
    failure = std::string(text);
    return fail(text);
  }
};

Result<std::string> attempt(const ReleaseClient& client, const ReleaseChannel& channel,
                            network::HttpSession& session) {
  network::HttpRequest request = client.get(channel.manifest_url);
  request.headers.push_back({"Cache-Control", "no-cache"});
  ManifestSink sink;
  const auto sent = client.send_streaming(request, sink, &session);
  // The sink's own reason takes priority over the transport error that stopping caused.
  if (sink.failure) return fail(*sink.failure);
  if (!sent) {
    // A failure after the head means the body was cut off; a failure before it means no server
    // answered.
    return fail(sink.head_seen ? messages::kManifestCut : messages::kNoUpdateServer);
  }
  return std::move(sink.body_);
}

}  // namespace

Result<std::string> fetch_manifest(const ReleaseClient& client, const ReleaseChannel& channel) {
  network::HttpSession session;
  Result<std::string> result = fail(messages::kNoUpdateServer);
  for (int n = 1; n <= kAttempts; ++n) {
    result = attempt(client, channel, session);
    // Every failure is retried, HTTP status and size errors included. The pauses are 500, 1000 and
    // 1500 ms, with none after the last attempt, whose result is returned.
    if (result || n == kAttempts) break;
    client.sleeper().sleep_for(std::chrono::milliseconds(500 * n));
  }
  return result;
}

}  // namespace qm::update

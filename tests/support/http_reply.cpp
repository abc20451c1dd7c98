/*
 * Implements the test server's request and reply helpers: lookups on a recorded request, a gate
 * that replies can wait on, reply bodies that may slice a shared blob, and builders for text, JSON
 * and range replies. range_reply reads the Range header through parse_range, which relies on
 * parse_decimal, and turns the outcome into a 200, 206 or 416 reply.
 */
#include "tests/support/http_reply.h"

#include <algorithm>
#include <charconv>

#include "network/http_text.h"

namespace qm::test {
namespace {

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // For an unsigned type, from_chars accepts no sign or leading space and reports overflow as an
  // error. Together with the end check, only a whole run of digits that fits in 64 bits passes.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

// "bytes=a-b" or "bytes=a-"; a single range is all the launcher asks for.
std::optional<ByteRange> parse_range(std::string_view text, std::uint64_t size) {
  constexpr std::string_view kPrefix = "bytes=";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto first = parse_decimal(text.substr(0, dash));
  // A missing first number fails, so suffix ranges such as "bytes=-5" get 416. A start at or past
  // the end also fails; this covers an empty blob and keeps size - 1 below from wrapping.
  if (!first || *first >= size) return std::nullopt;
  auto last_text = text.substr(dash + 1);
  // An open end runs to the last byte, and an end past it is clamped. With size 10, "bytes=3-" and
  // "bytes=3-99" both give 3..9; "bytes=5-2" fails; "bytes=0-1,4-5" fails because "1,4-5" is not a
  // number.
  std::uint64_t last = size - 1;
  if (!last_text.empty()) {
    auto parsed = parse_decimal(last_text);
    if (!parsed || *parsed < *first) return std::nullopt;
    last = std::min(*parsed, size - 1);
  }
  return ByteRange{*first, last};
}

}  // namespace

// With no '?', find gives npos and the whole target is kept.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // With duplicate names, the first one wins.
    if (network::equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  // Notifying after the lock is released means woken waiters do not immediately block on it.
  cv_.notify_all();
}

bool Gate::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void Gate::wait(const std::atomic<bool>& stopping) const {
  std::unique_lock lock(mutex_);
  // The server's stop flag has no link to this condition variable, so look at it now and then.
  while (!open_ && !stopping) cv_.wait_for(lock, std::chrono::milliseconds(20));
}

// length_ reads blob_ after blob_ is built, which holds because blob_ is declared before length_.
ReplyBody::ReplyBody(std::string text)
    : blob_(std::make_shared<const std::string>(std::move(text))), length_(blob_->size()) {}

ReplyBody::ReplyBody(const char* text) : ReplyBody(std::string(text)) {}

ReplyBody::ReplyBody(std::shared_ptr<const std::string> blob, std::size_t offset,
                     std::size_t length)
    : blob_(std::move(blob)), offset_(offset), length_(length) {}

std::string_view ReplyBody::view() const {
  return std::string_view(*blob_).substr(offset_, length_);
}

Reply& Reply::set_header(std::string name, std::string value) {
  // Removal ignores case, so a replaced header loses its old position and moves to the end.
  remove_header(name);
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Reply& Reply::remove_header(std::string_view name) {
  std::erase_if(headers, [&](const auto& header) {
    return network::equals_ignoring_case(header.first, name);
  });
  return *this;
}

Reply text_reply(int status, std::string body, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("Content-Type", std::move(content_type));
  reply.body = std::move(body);
  return reply;
}

Reply json_reply(int status, std::string body) {
  return text_reply(status, std::move(body), "application/json");
}

Reply range_reply(const RecordedRequest& request, std::shared_ptr<const std::string> blob) {
  const std::uint64_t size = blob->size();
  Reply reply;
  reply.headers.emplace_back("Content-Type", "application/octet-stream");
  auto range_text = request.header("Range");
  // With no Range header, the status stays at the default 200 and the body is the whole blob.
  if (!range_text) {
    reply.body = ReplyBody(std::move(blob), 0, size);
    return reply;
  }
  auto range = parse_range(*range_text, size);
  if (!range) {
    // An unsatisfiable or unparsable range gets 416 with an empty body and the total size in
    // Content-Range.
    reply.status = 416;
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return reply;
  }
  reply.status = 206;
  reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                  std::to_string(range->last) + "/" +
                                                  std::to_string(size));
  // The slice shares the blob rather than copying it. For bytes 3..9 of 10, the header reads
  // "bytes 3-9/10" and the length is 7.
  reply.body = ReplyBody(std::move(blob), range->first, range->last - range->first + 1);
  return reply;
}

}  // namespace qm::test

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/hash.h"
#include "platform/file.h"
#include "platform/file_metadata.h"
#include "update/base/file_helpers.h"
#include "update/base/messages.h"
#include "update/download/download.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
constexpr std::uint64_t kFirstWindow = 8 * kMiB;
constexpr std::uint64_t kMinWindow = 1 * kMiB;
constexpr std::uint64_t kMaxWindow = 32 * kMiB;
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
// How much written data waits before its write-back is started: large enough that the kernel
// gets few, long requests, small enough that the final flush finds little left.
constexpr std::uint64_t kWriteBackStep = 8 * kMiB;
constexpr int kRetriesBeforeGivingUp = 3;

// The part file of one object and what is known of it: its first `offset` bytes are the
// object's, and `hasher` has seen exactly those bytes.
struct PartFile {
  fs::path path;
  std::uint64_t offset = 0;
  Sha256 hasher;
  platform::FileOperations& files;
  platform::WritableFile file;
};

// Receives one ranged reply: checks the head before the part is touched (a 404 must never
// truncate it), then writes the body at the tracked offset through one 256 KiB buffer.
class RangeSink final : public network::BodySink {
 public:
  RangeSink(PartFile& part, const Entry& entry, std::uint64_t range_end, UpdateStatusHandle& status)
      : part_(part), entry_(entry), range_end_(range_end), status_(status) {}

  Result<void> on_head(const network::HttpHead& head) override {
    head_seen_ = true;
    if (head.status == 200) {
      if (part_.offset > 0) {
        const std::uint64_t dropped = part_.offset;
        status_.update([&](UpdateStatus& s) { s.downloaded_bytes -= dropped; });
        part_.offset = 0;
        part_.hasher = Sha256();
      }
      expected_ = entry_.size;
    } else if (head.status == 206) {
      const std::string wanted = "bytes " + std::to_string(part_.offset) + "-" +
                                 std::to_string(range_end_) + "/" + std::to_string(entry_.size);
      const auto range = head.header("content-range");
      if (!range || !is_visible_text(*range) || *range != wanted) {
        return stop(messages::kBadRange);
      }
      expected_ = range_end_ - part_.offset + 1;
    } else {
      return stop(messages::download_http(head.status));
    }
    if (const auto length = head.header("content-length")) {
      if (*length != std::to_string(expected_)) return stop(messages::kWrongLength);
    }
    start_ = part_.offset;
    written_back_ = part_.offset;
    auto opened = platform::WritableFile::open(part_.files, part_.path, part_.offset == 0);
    if (!opened) return stop(messages::kCannotOpenPart);
    part_.file = std::move(*opened);
    buffer_.reserve(kBufferSize);
    return {};
  }

  Result<void> on_body(std::string_view bytes) override {
    const std::uint64_t received = part_.offset + buffer_.size() - start_;
    if (received + bytes.size() > expected_) return stop(messages::kTooLong);
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kBufferSize - buffer_.size());
      buffer_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (buffer_.size() == kBufferSize) QM_TRY(flush());
    }
    return {};
  }

  // Writes what is buffered; the bytes received before a cut are as good as any.
  Result<void> flush() {
    if (buffer_.empty() || !part_.file.is_open()) return {};
    const auto* data = reinterpret_cast<const std::byte*>(buffer_.data());
    if (!part_.file.write_at(part_.offset, {data, buffer_.size()})) {
      buffer_.clear();
      return stop(messages::kWriteFailed);
    }
    part_.hasher.update(as_bytes(buffer_));
    part_.offset += buffer_.size();
    // The final flush then finds the object mostly on the disk already: the writing overlaps
    // with receiving instead of following it.
    if (part_.offset - written_back_ >= kWriteBackStep) {
      part_.file.start_writeback(written_back_, part_.offset - written_back_);
      written_back_ = part_.offset;
    }
    const std::uint64_t written = buffer_.size();
    status_.update([&](UpdateStatus& s) { s.downloaded_bytes += written; });
    buffer_.clear();
    return {};
  }

  bool head_seen() const { return head_seen_; }
  const std::optional<std::string>& failure() const { return failure_; }
  bool complete() const { return part_.offset == start_ + expected_; }

 private:
  static bool is_visible_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
  }

  std::unexpected<std::string> stop(std::string_view text) {
    if (!failure_) failure_ = std::string(text);
    return fail(text);
  }

  PartFile& part_;
  const Entry& entry_;
  std::uint64_t range_end_;
  UpdateStatusHandle& status_;
  bool head_seen_ = false;
  std::uint64_t expected_ = 0;
  std::uint64_t start_ = 0;
  std::uint64_t written_back_ = 0;  // write-back has been started for the bytes before this
  std::string buffer_;
  std::optional<std::string> failure_;
};

// One ranged request from the part's offset; the failure text of a failed attempt.
Result<void> fetch_range(const ReleaseClient& client, network::HttpSession& session,
                         const Entry& entry, PartFile& part, std::uint64_t range_end,
                         UpdateStatusHandle& status) {
  const auto url = parse_url(entry.url);
  if (!url) return fail(messages::kNoDownloadServer);
  network::HttpRequest request = client.get(*url);
  request.headers.push_back({"Accept-Encoding", "identity"});
  request.headers.push_back(
      {"Range", "bytes=" + std::to_string(part.offset) + "-" + std::to_string(range_end)});

  RangeSink sink(part, entry, range_end, status);
  const auto sent = client.send_streaming(request, sink, &session);
  const bool cut_short = !sent && !sink.failure();
  if (auto flushed = sink.flush(); !flushed && !sink.failure()) return flushed;
  part.file.close();
  if (sink.failure()) return fail(*sink.failure());
  if (cut_short) {
    return fail(sink.head_seen() ? messages::kConnectionCut : messages::kNoDownloadServer);
  }
  if (!sink.complete()) return fail(messages::kIncomplete);
  return {};
}

// Feeds the bytes an earlier run kept into the hasher, so the finished object need not be read
// again to be proven.
Result<void> hash_kept_bytes(PartFile& part) {
  auto file = platform::File::open_read(part.path.string(), platform::Links::kNoFollow);
  if (!file) return fail(messages::kPartUnavailable);
  std::vector<char> buffer(kBufferSize);
  std::uint64_t seen = 0;
  while (seen < part.offset) {
    const auto got = file->read_some(buffer);
    if (!got || *got == 0) break;
    const auto use = static_cast<std::size_t>(std::min<std::uint64_t>(*got, part.offset - seen));
    part.hasher.update(as_bytes(std::string_view(buffer.data(), use)));
    seen += use;
  }
  if (seen != part.offset) return fail(messages::kPartUnavailable);
  return {};
}

// Brings the part back to the state before a failed attempt: bytes past the tracked offset (a
// write that failed half-way) must not become the start of the next range.
void cut_back(PartFile& part) {
  auto file = platform::WritableFile::open(part.files, part.path, false);
  // Should the cut fail, the next attempt still writes at the tracked offset and its hash covers
  // only the bytes written there; the file is checked whole before it is used.
  if (file) (void)file->truncate(part.offset);
}

}  // namespace

Result<void> download_file(const ReleaseClient& client, network::HttpSession& session,
                           const Entry& entry, const fs::path& path, UpdateStatusHandle& status,
                           platform::FileOperations& files) {
  const std::uint64_t size = entry.size;
  PartFile part{.path = path, .files = files};
  // The path itself, never a link's target.
  const auto exists_here = [&] {
    auto metadata = platform::file_metadata(path.string());
    return metadata && *metadata;
  };
  if (size == 0 && !exists_here()) {
    if (!platform::WritableFile::open(files, path, true)) {
      return fail(messages::kCannotMakeEmptyFile);
    }
  }

  QM_TRY_ASSIGN(finished, check_file_hash(path, entry));
  if (finished) {
    status.update([&](UpdateStatus& s) { s.downloaded_bytes += size; });
    return {};
  }

  const auto kept = platform::file_metadata(path.string());
  if (!kept) return fail(messages::kPartUnavailable);
  if (*kept) {
    part.offset = (*kept)->size;
    if (part.offset >= size) {
      if (!files.remove_file(path)) return fail(messages::kCannotResetPart);
      part.offset = 0;
    }
  }
  if (part.offset > 0) QM_TRY(hash_kept_bytes(part));
  status.update([&](UpdateStatus& s) { s.downloaded_bytes += part.offset; });

  std::uint64_t window = kFirstWindow;
  int failures = 0;
  const std::uint64_t last_byte = size == 0 ? 0 : size - 1;
  const auto needs_more = [&] { return size == 0 ? !exists_here() : part.offset < size; };
  while (needs_more()) {
    const std::uint64_t range_end = std::min(last_byte, part.offset + window - 1);
    auto attempt = fetch_range(client, session, entry, part, range_end, status);
    if (attempt) {
      failures = 0;
      window = std::min(window * 2, kMaxWindow);
      continue;
    }
    cut_back(part);
    window = std::max(window / 2, kMinWindow);
    if (++failures > kRetriesBeforeGivingUp)
      return fail(messages::download_gave_up(attempt.error()));
    set_update_phase(status, UpdatePhase::kDownloading, messages::reconnecting(failures));
    client.sleeper().sleep_for(std::chrono::milliseconds(250 << failures));
  }

  {
    auto file = platform::WritableFile::open(files, path, false);
    if (!file || !file->sync()) return fail(messages::kCannotSavePart);
  }
  if (part.offset == size && hex_encode(part.hasher.finish()) == entry.sha256) return {};
  if (!files.remove_file(path)) return fail(messages::kCannotDeleteBadPart);
  return fail(messages::kDownloadHashMismatch);
}

}  // namespace qm::update

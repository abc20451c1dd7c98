#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::test {

// One request as the test server read it. Header names keep the client's spelling; `header`
// looks them up without regard to case.
struct RecordedRequest {
  std::string method;
  std::string target;  // the raw request target, query included
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string tls_server_name;  // SNI the client sent; empty over plain http
  std::size_t connection = 0;   // which accepted connection carried it (1-based)

  std::string path() const;  // target without the query
  std::optional<std::string> header(std::string_view name) const;
};

// A gate holds every reply that names it until the test opens it (or the server stops).
class Gate {
 public:
  void open();
  bool is_open() const;
  // Waits until the gate opens or `stopping` turns true.
  void wait(const std::atomic<bool>& stopping) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool open_ = false;
};

// Body bytes of a reply: owned text, or a slice of a shared blob so big objects are not copied for
// every request.
class ReplyBody {
 public:
  ReplyBody() = default;
  ReplyBody(std::string text);  // NOLINT(google-explicit-constructor): a reply body reads as text
  ReplyBody(const char* text);  // NOLINT(google-explicit-constructor)
  ReplyBody(std::shared_ptr<const std::string> blob, std::size_t offset, std::size_t length);

  std::string_view view() const;
  std::size_t size() const { return view().size(); }

 private:
  std::shared_ptr<const std::string> blob_ = std::make_shared<const std::string>();
  std::size_t offset_ = 0;
  std::size_t length_ = 0;
};

enum class Framing {
  kContentLength,  // Content-Length: the body's size (or `announced_length`)
  kChunked,        // Transfer-Encoding: chunked
  kClose,          // no length; the server closes the connection after the body
};

// What the server does with one request. The defaults give a well-behaved reply; every other field
// is a deliberate fault a test can switch on.
struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  ReplyBody body;
  Framing framing = Framing::kContentLength;

  std::optional<std::uint64_t> announced_length;  // a Content-Length other than the body's size
  std::string extra_bytes;                        // sent after the body, past its announced end
  std::optional<std::size_t> cut_after;           // close the connection after this many body bytes
  std::optional<std::size_t> flip_byte;           // this body byte goes out inverted
  std::chrono::milliseconds delay_before_head{0};
  std::chrono::milliseconds delay_before_body{0};
  std::chrono::milliseconds slice_pause{0};  // before each 1 MiB of the body: a paced download
  std::shared_ptr<Gate> gate;                // the reply waits here before anything is sent
  bool stall = false;  // never answer; the connection stays open until the server stops
  bool close = false;  // close the connection after this reply

  Reply& set_header(std::string name, std::string value);  // replaces a header of that name
  Reply& remove_header(std::string_view name);
};

Reply text_reply(int status, std::string body, std::string content_type = "text/plain");
Reply json_reply(int status, std::string body);

// Serves `blob` as a resource should: "Range: bytes=a-b" (or "a-") gives 206 with
// "Content-Range: bytes a-b/S"; no Range gives 200 with the whole body; an unsatisfiable range
// gives 416. Tests edit the result to misbehave (whole body to a range, wrong Content-Range, ...).
Reply range_reply(const RecordedRequest& request, std::shared_ptr<const std::string> blob);

}  // namespace qm::test

/*
 * Builds outgoing HTTP requests, checks them before they are sent, and names their failures.
 * make_request copies the method, URL, CA file and connect-to routes from the Config.
 * check_request then returns a kBuild error for a method or header name that is not an RFC 9110
 * token, a scheme other than http or https, a CR, LF or NUL in a header value, route or CA file
 * name, or a negative time-out. describe turns any HttpError into one line of text.
 */
#include <algorithm>

#include "network/http.h"

namespace qm::network {
namespace {

// RFC 9110 token characters: what a method or a header name may be made of.
bool is_token(std::string_view text) {
  constexpr std::string_view kSeparators = "!#$%&'*+-.^_`|~";
  // An empty text is never a token, so an empty method or header name fails. The check runs byte
  // by byte, so any byte outside ASCII letters, digits and the listed separators also fails,
  // including every byte of a UTF-8 character.
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSeparators.find(c) != std::string_view::npos;
  });
}

// CR or LF would let a value start a header or a request of its own; NUL cuts it short in C APIs.
bool is_safe_value(std::string_view text) {
  // The explicit length 3 keeps the NUL inside the view; a plain literal would end at it and check
  // only CR and LF.
  constexpr std::string_view kUnsafe("\r\n\0", 3);
  return text.find_first_of(kUnsafe) == std::string_view::npos;
}

std::unexpected<HttpError> build_error(std::string detail) {
  return std::unexpected(HttpError{HttpErrorKind::kBuild, std::move(detail), false});
}

const char* kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::kBuild:
      return "build";
    case HttpErrorKind::kConnect:
      return "connect";
    case HttpErrorKind::kTimeout:
      return "timeout";
    case HttpErrorKind::kTls:
      return "tls";
    case HttpErrorKind::kTransfer:
      return "transfer";
    case HttpErrorKind::kTooLarge:
      return "too large";
    case HttpErrorKind::kAborted:
      return "aborted";
  }
  // Reached only for a value outside the listed enumerators, such as one produced by a cast.
  return "unknown";
}

}  // namespace

HttpRequest make_request(std::string method, Url url, const Config& config) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  // Config is const, so its CA file and routes are copied. Headers and time-outs keep their
  // defaults for the caller to set.
  request.ca_file = config.ca_file;
  request.connect_to = config.connect_to;
  return request;
}

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& header : headers) {
    // Names compare byte for byte, so "Content-Type" does not find "content-type". When a header
    // repeats, the first one wins.
    if (header.name == name) return header.value;
  }
  return std::nullopt;
}

HttpResult<void> check_request(const HttpRequest& request) {
  if (!is_token(request.method)) return build_error("invalid method");
  if (request.url.scheme != "http" && request.url.scheme != "https") {
    return build_error("unsupported scheme");
  }
  for (const auto& header : request.headers) {
    if (!is_token(header.name)) return build_error("invalid header name");
    if (!is_safe_value(header.value)) {
      return build_error("header " + header.name + " holds CR, LF or NUL");
    }
  }
  for (const auto& route : request.connect_to) {
    if (!is_safe_value(route)) return build_error("connect-to route holds CR, LF or NUL");
  }
  if (!is_safe_value(request.ca_file)) return build_error("CA file name holds CR, LF or NUL");
  // A zero time-out passes; only a negative count is refused.
  if (request.connect_timeout.count() < 0 || request.total_timeout.count() < 0) {
    return build_error("negative time-out");
  }
  return {};
}

std::string describe(const HttpError& error) {
  // For example, a timeout during connecting with detail "x" gives "timeout (while connecting):
  // x". An empty detail adds no colon.
  std::string text = kind_name(error.kind);
  if (error.connect_phase) text += " (while connecting)";
  if (!error.detail.empty()) text += ": " + error.detail;
  return text;
}

}  // namespace qm::network

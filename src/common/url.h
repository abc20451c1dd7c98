#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm {

// A parsed absolute http or https URL, in the normalised form the WHATWG URL standard gives:
// lower-case scheme and host, default port dropped, dot segments resolved, "\" read as "/".
// The parser is a strict subset: it may refuse what a browser accepts, but it never reads a URL
// differently from one. Requests are always built from this value, never from raw text.
struct Url {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::string password;
  std::string host;                  // "example.org", "127.0.0.1" or "[::1]"
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  std::string path;                  // always begins with "/"
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // The WHATWG serialisation ("href").
  std::string serialize() const;
  // scheme://host[:port]
  std::string origin() const;
  // The port the connection goes to: the explicit one or the scheme's default.
  std::uint16_t effective_port() const;
  // host without IPv6 brackets, as a socket layer wants it.
  std::string host_for_connect() const;

  bool operator==(const Url&) const = default;
};

// Parses an absolute http/https URL. Any other scheme, or anything the subset does not cover,
// is refused with "Invalid URL".
Result<Url> parse_url(std::string_view text);

// Resolves `reference` against `base` as the WHATWG parser does with a base URL.
Result<Url> join_url(const Url& base, std::string_view reference);

}  // namespace qm

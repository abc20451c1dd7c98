#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm {

// A parsed absolute http or https URL, in the normalised form the WHATWG URL standard gives:
// lower-case scheme and host, default port dropped, dot segments resolved, "\" read as "/".
// The parser is a strict subset: it may refuse what a browser accepts, but it never reads a URL
// differently from one. Requests are always built from this value, never from raw text.
struct Url {
  enum class HostKind { kDomain, kIpv4, kIpv6 };

  std::string scheme;  // "http" or "https"
  std::string username;
  std::string password;
  std::string host;                     // "example.org", "127.0.0.1" or "[::1]"
  std::optional<std::uint16_t> port;    // absent when it is the scheme's default
  std::string path;                     // always begins with "/"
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
  // What the host text is. A domain never looks like an IPv4 address: the parser reads every
  // host that ends in a number as one.
  HostKind host_kind() const;

  bool operator==(const Url&) const = default;
};

// Parses an absolute http/https URL. Any other scheme, or anything the subset does not cover,
// is refused with "Invalid URL".
Result<Url> parse_url(std::string_view text);

// Resolves `reference` against `base` as the WHATWG parser does with a base URL: an absolute
// URL, "//host/p", "/p", "p", "../p", "?q", "#f" and "" are all understood.
Result<Url> join_url(const Url& base, std::string_view reference);

// Decodes every "%XX" escape to its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// One name/value pair of a query read as a form ("application/x-www-form-urlencoded").
struct FormPair {
  std::string name;
  std::string value;
  bool operator==(const FormPair&) const = default;
};

// Reads a query (without its "?") as a browser's URLSearchParams does: split on "&", empty
// items skipped, "+" read as a space, escapes decoded, bad UTF-8 replaced by U+FFFD.
std::vector<FormPair> parse_form_query(std::string_view query);

}  // namespace qm

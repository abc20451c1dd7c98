/*
 * Parses http and https URLs and resolves references against a base URL, producing a normalised
 * Url that the member functions below read back out. `parse` first checks that the text is valid
 * UTF-8, then strips surrounding and embedded whitespace. It then reads the scheme and either
 * parses a full authority or copies the base's authority. Last, `parse_path` resolves dot segments
 * and `parse_query_and_fragment` encodes the rest. Host text goes through `url_host::parse`, and
 * each other part is percent-encoded with its own `url_encoding` set, so every stored field is
 * already in serialised form.
 */
#include "common/url.h"

#include <utility>

#include "common/url_encoding.h"
#include "common/url_host.h"
#include "common/utf8.h"

namespace qm {
namespace {

using url_encoding::append_encoded;
using url_encoding::EncodeSet;

// Every refusal carries this one text, so callers cannot tell which rule failed.
constexpr std::string_view kInvalid = "Invalid URL";

std::unexpected<std::string> invalid() { return fail(kInvalid); }

// "\" counts as "/" everywhere in an http/https URL.
bool is_slash(char c) { return c == '/' || c == '\\'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only "http" and "https" ever reach this, so any scheme other than "https" gets 80.
std::uint16_t default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// Only `a` is lower-cased, so `b` must already be lower-case; every caller passes a lower-case
// literal.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// A percent-encoded dot counts as a dot, so "%2E" and "%2e" are resolved like ".".
bool is_single_dot(std::string_view segment) {
  return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
         equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

// Leading and trailing controls and spaces go; tabs and newlines go wherever they are, so a URL
// broken over lines reads as one.
std::string preprocess(std::string_view raw) {
  // Every byte up to 0x20 is trimmed from both ends, which covers the C0 controls and the space.
  std::size_t begin = 0;
  std::size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (const char c : raw.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// "scheme:" at the start of `in`, lower-cased, and the position after the colon.
std::optional<std::pair<std::string, std::size_t>> read_scheme(std::string_view in) {
  // Text with no ":" after the allowed characters is not a scheme, so "a/b" gives nullopt. Text
  // like "localhost:8080" reads as scheme "localhost" and is then refused by the caller.
  if (in.empty() || !is_alpha(in[0])) return std::nullopt;
  for (std::size_t i = 1; i < in.size(); ++i) {
    const char c = in[i];
    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') continue;
    if (c != ':') return std::nullopt;
    std::string scheme(in.substr(0, i));
    for (char& s : scheme) {
      if (s >= 'A' && s <= 'Z') s = static_cast<char>(s - 'A' + 'a');
    }
    return std::pair{std::move(scheme), i + 1};
  }
  return std::nullopt;
}

// Expects a path that begins with "/" and drops that first byte: "/a/b" gives {"a","b"}, "/" gives
// {""}, and "" gives none.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  path.remove_prefix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    segments.emplace_back(
        path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return segments;
    start = slash + 1;
  }
}

// userinfo@host:port up to the first "/", "\", "?" or "#"; `p` moves past it.
Result<void> parse_authority(std::string_view in, std::size_t& p, Url& url) {
  // The authority ends at the first slash, "\", "?" or "#", or else at the end of the input.
  std::size_t end = in.find_first_of("/\\?#", p);
  if (end == std::string_view::npos) end = in.size();
  std::string_view authority = in.substr(p, end - p);
  p = end;

  // The last "@" ends the userinfo; earlier ones belong to it and are escaped.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    // Only the first ":" splits the user name from the password. Any later colon stays in the
    // password, where the userinfo set writes it as "%3A".
    const std::size_t colon = userinfo.find(':');
    append_encoded(url.username, userinfo.substr(0, colon), EncodeSet::kUserinfo);
    if (colon != std::string_view::npos) {
      append_encoded(url.password, userinfo.substr(colon + 1), EncodeSet::kUserinfo);
    }
    authority.remove_prefix(at + 1);
  }

  // The loop stops at the first colon outside brackets, so the colons inside "[::1]:8080" are not
  // taken for the port separator.
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size() && colon == std::string_view::npos; ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) colon = i;
  }
  QM_TRY_ASSIGN(host, url_host::parse(authority.substr(0, colon)));
  url.host = std::move(host);
  if (colon == std::string_view::npos) return {};

  std::uint32_t port = 0;
  const std::string_view digits = authority.substr(colon + 1);
  for (const char c : digits) {
    if (!is_digit(c)) return invalid();
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return invalid();
  }
  // An empty port ("host:") means no port.
  if (!digits.empty() && port != default_port(url.scheme)) {
    url.port = static_cast<std::uint16_t>(port);
  }
  return {};
}

// An empty "?" or "#" still sets the optional to an empty string, which keeps the marker in
// `serialize`.
void parse_query_and_fragment(std::string_view in, std::size_t p, Url& url) {
  if (p < in.size() && in[p] == '?') {
    std::size_t end = in.find('#', p);
    if (end == std::string_view::npos) end = in.size();
    url.query.emplace();
    append_encoded(*url.query, in.substr(p + 1, end - p - 1), EncodeSet::kSpecialQuery);
    p = end;
  }
  if (p < in.size() && in[p] == '#') {
    url.fragment.emplace();
    append_encoded(*url.fragment, in.substr(p + 1), EncodeSet::kFragment);
  }
}

// Appends the path segments that start at `p` to `segments`, resolving "." and "..", then reads
// the query and fragment.
Result<Url> parse_path(std::string_view in, std::size_t p, std::vector<std::string> segments,
                       Url url) {
  while (true) {
    std::size_t end = p;
    while (end < in.size() && !is_slash(in[end]) && in[end] != '?' && in[end] != '#') ++end;
    const std::string_view segment = in.substr(p, end - p);
    const bool more = end < in.size() && is_slash(in[end]);
    // A final ".." or "." pushes an empty segment so the path keeps a trailing slash: "/a/b/.."
    // gives "/a/", and "/a/." gives "/a/".
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (!more) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (!more) segments.emplace_back();
    } else {
      // Browsers disagree on escaping "^" in a path; refusing it keeps one reading.
      if (segment.find('^') != std::string_view::npos) return invalid();
      std::string encoded;
      append_encoded(encoded, segment, EncodeSet::kPath);
      segments.push_back(std::move(encoded));
    }
    p = end;
    if (!more) break;
    ++p;
  }
  url.path.clear();
  for (const std::string& segment : segments) url.path += "/" + segment;
  parse_query_and_fragment(in, p, url);
  return url;
}

// `base` is null for an absolute parse; otherwise its fields fill whatever the reference leaves
// out.
Result<Url> parse(std::string_view raw, const Url* base) {
  // Only text a browser could hold as a string is read; invalid UTF-8 has no reading there.
  if (!is_valid_utf8(raw)) return invalid();
  const std::string input = preprocess(raw);
  const std::string_view in = input;

  Url url;
  std::size_t p = 0;
  bool relative = base != nullptr;
  if (auto scheme = read_scheme(in)) {
    if (scheme->first != "http" && scheme->first != "https") return invalid();
    url.scheme = std::move(scheme->first);
    p = scheme->second;
    // "http:path" is relative only to a base of the same scheme.
    relative = base != nullptr && base->scheme == url.scheme;
  } else {
    // A reference with no scheme has no meaning without a base.
    if (base == nullptr) return invalid();
    url.scheme = base->scheme;
  }

  // Slash count after the scheme decides the form: two or more start an authority, one gives a
  // path from the root, and none gives a path relative to the base.
  std::size_t slashes = 0;
  while (p + slashes < in.size() && is_slash(in[p + slashes])) ++slashes;
  if (!relative || slashes >= 2) {
    p += slashes;
    QM_TRY(parse_authority(in, p, url));
    // Only one separator is skipped; any further slash becomes an empty path segment.
    if (p < in.size() && is_slash(in[p])) ++p;
    return parse_path(in, p, {}, std::move(url));
  }

  // Every relative form below keeps the base's userinfo, host and port; only the path, query and
  // fragment can change.
  url.username = base->username;
  url.password = base->password;
  url.host = base->host;
  url.port = base->port;
  if (slashes == 1) return parse_path(in, p + 1, {}, std::move(url));

  url.path = base->path;
  // An empty reference keeps the base's path and query but drops its fragment.
  if (p == in.size()) {
    url.query = base->query;
    return url;
  }
  // A query-only reference replaces the query and the fragment and keeps the base path.
  if (in[p] == '?') {
    parse_query_and_fragment(in, p, url);
    return url;
  }
  if (in[p] == '#') {
    url.query = base->query;
    parse_query_and_fragment(in, p, url);
    return url;
  }
  // The base's last segment is dropped before merging: base "/a/b" with "c" gives {"a"}, then
  // "/a/c".
  std::vector<std::string> segments = split_path(base->path);
  if (!segments.empty()) segments.pop_back();
  return parse_path(in, p, std::move(segments), std::move(url));
}

}  // namespace

std::string Url::serialize() const {
  std::string out = scheme + "://";
  // The "@" is written only when there is a user name or a password, so an empty userinfo vanishes
  // from the output.
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += '@';
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// Userinfo, path, query and fragment are left out, and the port appears only when it is not the
// default.
std::string Url::origin() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::uint16_t Url::effective_port() const { return port ? *port : default_port(scheme); }

// Only a bracketed IPv6 host changes; "[::1]" becomes "::1".
std::string Url::host_for_connect() const {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

// A parsed host of digits and dots that has at least one digit is dotted IPv4, since
// `url_host::parse` rewrites every host that ends in a number to that form.
Url::HostKind Url::host_kind() const {
  if (!host.empty() && host.front() == '[') return HostKind::kIpv6;
  const bool numeric = host.find_first_not_of("0123456789.") == std::string::npos;
  if (numeric && host.find_first_of("0123456789") != std::string::npos) return HostKind::kIpv4;
  return HostKind::kDomain;
}

Result<Url> parse_url(std::string_view text) { return parse(text, nullptr); }

Result<Url> join_url(const Url& base, std::string_view reference) {
  return parse(reference, &base);
}

}  // namespace qm

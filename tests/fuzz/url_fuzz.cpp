// The URL parser: a URL that parses serialises to a text that parses to the same URL and the
// same text; relative references resolve to URLs that keep the same rule; the query reader
// always gives valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/url.h"
#include "common/utf8.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void check_round_trip(const qm::Url& url) {
  const std::string text = url.serialize();
  const qm::Result<qm::Url> again = qm::parse_url(text);
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(*again == url);
  QM_FUZZ_CHECK(again->serialize() == text);
  QM_FUZZ_CHECK(url.scheme == "http" || url.scheme == "https");
  QM_FUZZ_CHECK(url.path.starts_with("/"));
  QM_FUZZ_CHECK(!url.host.empty());
  // The default port is never kept.
  QM_FUZZ_CHECK(url.port != (url.scheme == "https" ? 443 : 80));

  const qm::Result<qm::Url> origin = qm::parse_url(url.origin());
  QM_FUZZ_CHECK(origin.has_value());
  QM_FUZZ_CHECK(origin->scheme == url.scheme && origin->host == url.host &&
                origin->port == url.port && origin->path == "/");
  QM_FUZZ_CHECK(origin->effective_port() == url.effective_port());
  const std::string connect_host = url.host_for_connect();
  QM_FUZZ_CHECK((url.host_kind() == qm::Url::HostKind::kIpv6) == url.host.starts_with("["));
  QM_FUZZ_CHECK(connect_host.find_first_of("[]/?#@") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qm::fuzz::as_text(data, size);

  const qm::Result<qm::Url> url = qm::parse_url(text);
  if (url) {
    check_round_trip(*url);
    // The URL against itself as the base resolves to itself.
    const qm::Result<qm::Url> self = qm::join_url(*url, url->serialize());
    QM_FUZZ_CHECK(self.has_value() && *self == *url);
  }

  // The same text as a reference against a base with every part.
  static const qm::Url base = *qm::parse_url("https://user:pw@example.org:8443/a/b/c?q=1#f");
  if (const qm::Result<qm::Url> joined = qm::join_url(base, text)) check_round_trip(*joined);

  for (const qm::FormPair& pair : qm::parse_form_query(text)) {
    QM_FUZZ_CHECK(qm::is_valid_utf8(pair.name) && qm::is_valid_utf8(pair.value));
  }
  QM_FUZZ_CHECK(qm::percent_decode(text).size() <= text.size());
  return 0;
}

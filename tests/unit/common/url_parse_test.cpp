#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/url.h"

// The readings the launcher relies on, written out so they can be read without Node. The full
// comparison with a browser's parser is in url_matches_browser_test.cpp.
namespace qm {
namespace {

struct HrefCase {
  std::string_view input;
  std::string_view href;  // empty: refused with "Invalid URL"
};

std::string href_or_refusal(const Result<Url>& url) {
  if (url) return url->serialize();
  EXPECT_EQ(url.error(), "Invalid URL");
  return "";
}

TEST(UrlParse, NormalisesAsABrowserDoes) {
  const HrefCase cases[] = {
      {"  HTTPS://API.Example.ORG  ", "https://api.example.org/"},
      {"ht\ttps://exa\nmple.org/a\r/b", "https://example.org/a/b"},
      {"https://example.org:443/x", "https://example.org/x"},
      {"http://example.org:80/x", "http://example.org/x"},
      {"http://example.org:443/x", "http://example.org:443/x"},
      {"https://example.org:/x", "https://example.org/x"},
      {"https:\\\\example.org\\a\\b", "https://example.org/a/b"},
      {"https:example.org", "https://example.org/"},
      {"https://h.test/a/./b/../c", "https://h.test/a/c"},
      {"https://h.test/a/b/..", "https://h.test/a/"},
      {"https://h.test/../../x", "https://h.test/x"},
      {"https://h.test/a/%2E%2e/b", "https://h.test/b"},
      {"https://h.test/a/%2e/b", "https://h.test/a/b"},
      {"https://h.test/a/..%2f/b", "https://h.test/a/..%2f/b"},
      {"https://h.test/a b\"<>`{}?a b\"'<>`#a b\"<>`",
       "https://h.test/a%20b%22%3C%3E%60%7B%7D?a%20b%22%27%3C%3E`#a%20b%22%3C%3E%60"},
      {"https://h.test/caf\xC3\xA9", "https://h.test/caf%C3%A9"},
      {"https://h.test/?", "https://h.test/?"},
      {"https://h.test/#", "https://h.test/#"},
      {"https://us er:p:w@h.test/", "https://us%20er:p%3Aw@h.test/"},
      {"https://a@b@h.test/", "https://a%40b@h.test/"},
      {"https://user:@h.test/", "https://user@h.test/"},
      {"https://ex%61mple.ORG./", "https://example.org./"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
      // Refused: not http/https, no host, bad ports, forbidden or unsupported hosts.
      {"ftp://example.org/", ""},
      {"example.org", ""},
      {"/relative", ""},
      {"https://", ""},
      {"https://u@/", ""},
      {"https://example.org:65536/", ""},
      {"https://example.org:8a/", ""},
      {"https://a|b/", ""},
      {"https://a%25b/", ""},
      {"https://exa\xC3\xA4mple.org/", ""},
      {"https://xn--nxasmq6b/", ""},
      {"http://1.2.3.256/", ""},
      {"http://foo.1/", ""},
      {"http://[1::2::3]/", ""},
      {"http://[::1%25lo]/", ""},
      {"https://h.test/a^b", ""},
      {"https://h.test/\xFF", ""},
  };
  for (const HrefCase& c : cases) {
    EXPECT_EQ(href_or_refusal(parse_url(c.input)), c.href) << c.input;
  }
}

struct JoinCase {
  std::string_view reference;
  std::string_view href;
};

TEST(UrlParse, JoinsReferencesOntoABase) {
  const Url base = parse_url("https://api.example.org/a/b/c?q=1#f").value();
  const JoinCase cases[] = {
      {"", "https://api.example.org/a/b/c?q=1"},
      {"?x", "https://api.example.org/a/b/c?x"},
      {"#g", "https://api.example.org/a/b/c?q=1#g"},
      {"d", "https://api.example.org/a/b/d"},
      {"../d", "https://api.example.org/a/d"},
      {"..", "https://api.example.org/a/"},
      {"../../../../d", "https://api.example.org/d"},
      {"/d", "https://api.example.org/d"},
      {"\\d", "https://api.example.org/d"},
      {"//other.test/d", "https://other.test/d"},
      {"\\\\other.test", "https://other.test/"},
      {"https:d", "https://api.example.org/a/b/d"},
      {"http:d", "http://d/"},
      {"http://other.test:80/", "http://other.test/"},
      {"mailto:x", ""},
      {"//", ""},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(href_or_refusal(join_url(base, c.reference)), c.href) << c.reference;
  }
}

TEST(UrlParse, EndpointPathsWithAndWithoutSlashMeetOnARootBase) {
  const Url base = parse_url("https://api.example.org").value();
  EXPECT_EQ(join_url(base, "/api/launcher/news"), join_url(base, "api/launcher/news"));
  EXPECT_EQ(join_url(base, "api/launcher/news")->serialize(),
            "https://api.example.org/api/launcher/news");
}

TEST(UrlParse, GivesTheConnectionParts) {
  const Url v6 = parse_url("http://[::1]:8080/x").value();
  EXPECT_EQ(v6.host_for_connect(), "::1");
  EXPECT_EQ(v6.effective_port(), 8080);
  EXPECT_EQ(v6.origin(), "http://[::1]:8080");
  EXPECT_EQ(v6.host_kind(), Url::HostKind::kIpv6);

  const Url https = parse_url("https://U:P@Example.org:443/p?q#f").value();
  EXPECT_EQ(https.origin(), "https://example.org");
  EXPECT_EQ(https.effective_port(), 443);
  EXPECT_FALSE(https.port.has_value());
  EXPECT_EQ(https.host_for_connect(), "example.org");
  EXPECT_EQ(https.host_kind(), Url::HostKind::kDomain);

  const Url v4 = parse_url("http://127.1").value();
  EXPECT_EQ(v4.effective_port(), 80);
  EXPECT_EQ(v4.host_kind(), Url::HostKind::kIpv4);
  EXPECT_EQ(parse_url("http://a1.b2/").value().host_kind(), Url::HostKind::kDomain);
}

TEST(UrlParse, ReadsAQueryAsFormPairs) {
  EXPECT_EQ(parse_form_query("start=%41b+c&&x&y=1=2&"),
            (std::vector<FormPair>{{"start", "Ab c"}, {"x", ""}, {"y", "1=2"}}));
  EXPECT_EQ(parse_form_query(""), std::vector<FormPair>{});
  EXPECT_EQ(parse_form_query("%2B=%zz%"), (std::vector<FormPair>{{"+", "%zz%"}}));
  EXPECT_EQ(parse_form_query("a=%FF%C3"),
            (std::vector<FormPair>{{"a", "\xEF\xBF\xBD\xEF\xBF\xBD"}}));
}

TEST(UrlParse, PercentDecodeKeepsBrokenEscapes) {
  EXPECT_EQ(percent_decode("a%41%4a%zz%4%"), "aAJ%zz%4%");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

}  // namespace
}  // namespace qm

/*
 * Tests parse_backend_base, which accepts https, or http only to a loopback host. The URL may have
 * no userinfo, query, fragment or path beyond the root, and the parser returns it in normalised
 * form. It also tests backend_endpoint, which joins a path onto such a base. Every refusal in
 * these cases carries the same message, "Invalid Backend endpoint".
 */
#include <gtest/gtest.h>

#include <string_view>

#include "network/backend.h"

namespace qm::network {
namespace {

struct BaseCase {
  std::string_view text;
  std::string_view parsed;  // empty: refused
};

TEST(BackendBase, AcceptsHttpsAndLoopbackHttpWithARootPathOnly) {
  const BaseCase cases[] = {
      {"https://h", "https://h/"},
      {"https://h/", "https://h/"},
      {"HTTPS://API.Example.org:443", "https://api.example.org/"},
      {"https://h:8443/", "https://h:8443/"},
      {"http://localhost:8080/", "http://localhost:8080/"},
      {"http://127.0.0.1:1/", "http://127.0.0.1:1/"},
      {"http://[::1]/", "http://[::1]/"},
      // Loopback is judged on the parsed host, as a browser reads it.
      {"http://127.1:8080", "http://127.0.0.1:8080/"},
      {"http://LOCALHOST/", "http://localhost/"},
      {"http://[0:0::1]/", "http://[::1]/"},
      {"https://h/a/..", "https://h/"},

      {"http://h/", ""},
      {"http://127.0.0.2/", ""},
      {"http://localhost.example/", ""},
      {"https://u@h/", ""},
      {"https://u:p@h/", ""},
      {"https://:p@h/", ""},
      {"https://h/?q", ""},
      {"https://h/?", ""},
      {"https://h/#f", ""},
      {"https://h/#", ""},
      {"https://h/api/", ""},
      {"https://h/api", ""},
      {"ftp://h/", ""},
      {"not a url", ""},
      {"", ""},
  };
  for (const BaseCase& c : cases) {
    const Result<Url> base = parse_backend_base(c.text);
    // An empty expected string marks a case that must be refused.
    if (c.parsed.empty()) {
      ASSERT_FALSE(base.has_value()) << c.text;
      EXPECT_EQ(base.error(), "Invalid Backend endpoint") << c.text;
    } else {
      ASSERT_TRUE(base.has_value()) << c.text;
      EXPECT_EQ(base->serialize(), c.parsed) << c.text;
    }
  }
}

TEST(BackendBase, EndpointsJoinOntoTheBase) {
  const Url base = parse_backend_base("https://api.example.org").value();
  const struct {
    std::string_view path;
    std::string_view url;
  } cases[] = {
      {"/api/launcher/news", "https://api.example.org/api/launcher/news"},
      {"api/launcher/news", "https://api.example.org/api/launcher/news"},
      {"/api/auth/devices/7f1c/profile", "https://api.example.org/api/auth/devices/7f1c/profile"},
      {"/releases/objects/ab12?x=1", "https://api.example.org/releases/objects/ab12?x=1"},
  };
  for (const auto& c : cases) {
    const Result<Url> url = backend_endpoint(base, c.path);
    ASSERT_TRUE(url.has_value()) << c.path;
    EXPECT_EQ(url->serialize(), c.url);
  }
  const Url loopback = parse_backend_base("http://127.0.0.1:4100/").value();
  EXPECT_EQ(backend_endpoint(loopback, "api/game-sessions")->serialize(),
            "http://127.0.0.1:4100/api/game-sessions");
  // A path that carries its own scheme is refused rather than joined.
  EXPECT_EQ(backend_endpoint(base, "mailto:x").error(), "Invalid Backend endpoint");
}

}  // namespace
}  // namespace qm::network

/*
 * Tests AssetServer, which answers requests for the embedded front-end files of the fixture build:
 * how a URI becomes a lookup key, which file and headers come back, and that every stored entry
 * decompresses to its file. Expected bodies are read from the fixture dist folder under
 * QM_SOURCE_DIR, and served_file rewrites index.html to match what the store holds.
 */
#include "shell/api/asset_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/api/embedded_assets.h"

namespace qm::shell {
namespace {

// Returns the first header whose name matches exactly, case included, or an empty string when
// there is none.
std::string header(const AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "";
}

// Requires QM_SOURCE_DIR in the environment; a file that cannot be opened reads as empty text.
std::string fixture_file(const std::string& relative) {
  std::ifstream in(std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/fixtures/dist/" + relative,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the store serves for a file of the fixture: the files as they are, except the document,
// which carries its style sheet inline and its deferred script inline at the end of the body.
std::string served_file(const std::string& relative) {
  std::string text = fixture_file(relative);
  if (relative != "index.html") return text;
  // Each tag must occur; an ASSERT inside the lambda returns only from the lambda, so a missing
  // tag fails the test while the later replacements still run.
  const auto replace = [&](const std::string& tag, const std::string& by) {
    const std::size_t at = text.find(tag);
    ASSERT_NE(at, std::string::npos) << tag;
    text.replace(at, tag.size(), by);
  };
  // The script tag is removed before the inlined script is put just ahead of </body>, so the
  // script appears once, at the end of the body.
  replace(R"(<script defer src="/assets/index-fixture.js"></script>)", "");
  replace("</body>", "<script>" + fixture_file("assets/index-fixture.js") + "</script>\n</body>");
  replace(R"(<link rel="stylesheet" crossorigin href="/assets/index-fixture.css">)",
          "<style>" + fixture_file("assets/index-fixture.css") + "</style>");
  return text;
}

std::string body(const AssetResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

struct LookupCase {
  std::string uri;
  std::string file;  // relative to the fixture dist
  std::string content_type;
  bool has_policy;
};

TEST(AssetServer, ResolvesRequestsLikeTheStoreLookup) {
  AssetServer server(assets::fixture(), "script-src 'self'");
  const LookupCase cases[] = {
      {"quelmarin://localhost/", "index.html", "text/html", true},
      {"quelmarin://localhost", "index.html", "text/html", true},
      {"quelmarin://localhost/index", "index.html", "text/html", true},
      {"quelmarin://localhost/assets/index-fixture.js?x=1#y", "assets/index-fixture.js",
       "text/javascript", false},
      {"quelmarin://localhost/assets/", "index.html", "text/html", true},
      {"quelmarin://localhost/nope/deep", "index.html", "text/html", true},
      {"quelmarin://localhost/assets/index%2Dfixture.css", "assets/index-fixture.css", "text/css",
       false},
      {"quelmarin://localhost/\\assets\\index-fixture.js", "assets/index-fixture.js",
       "text/javascript", false},
      {"quelmarin://localhost//assets//index-fixture.js", "assets/index-fixture.js",
       "text/javascript", false},
      {"quelmarin://localhost/assets/font-fixture.woff2", "assets/font-fixture.woff2",
       "application/font-woff", false},
      {"quelmarin://localhost/assets/font-fixture.woff", "assets/font-fixture.woff",
       "application/font-woff", false},
      {"quelmarin://localhost/licenses/fixture.txt", "licenses/fixture.txt", "text/plain", false},
      {"http://127.0.0.1:1420/assets/index-fixture.js", "index.html", "text/html", true},
      {"quelmarin://localhost/%ff%fe", "index.html", "text/html", true},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.uri);
    AssetResponse response = server.serve(c.uri);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(body(response), served_file(c.file));
    EXPECT_EQ(response.content_type, c.content_type);
    EXPECT_EQ(header(response, "Content-Type"), c.content_type);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "quelmarin://localhost");
    EXPECT_EQ(!header(response, "Content-Security-Policy").empty(), c.has_policy);
  }
}

// Keys come from the path alone: a trailing slash is dropped and an empty path becomes
// /index.html; %2F decodes to a slash; invalid UTF-8 from escapes becomes U+FFFD, one per bad
// sequence, so the cut-off %e2%82 gives one; an incomplete escape stays literal; a host that only
// starts with localhost gives /index.html.
TEST(AssetServer, FormsKeysFromThePathOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"quelmarin://localhost/", "/index.html"},
      {"quelmarin://localhost/a/b/", "/a/b"},
      {"quelmarin://localhost/a%2Fb", "/a/b"},
      {"quelmarin://localhost/%ff", "/\xEF\xBF\xBD"},
      {"quelmarin://localhost/%e2%82", "/\xEF\xBF\xBD"},
      {"quelmarin://localhost/%ff%fe", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"quelmarin://localhost/%d0%b9", "/\xD0\xB9"},
      {"quelmarin://localhost/x%2", "/x%2"},
      {"quelmarin://localhostile/a", "/index.html"},
  };
  for (const auto& [uri, key] : cases) EXPECT_EQ(AssetServer::key_for(uri), key) << uri;
}

// Entry keys begin with a slash, which is stripped here to name the fixture file.
TEST(AssetServer, EveryEntryDecompressesToItsFile) {
  for (const AssetEntry& entry : assets::fixture().entries) {
    std::vector<std::uint8_t> plain = decompress(entry);
    EXPECT_EQ(std::string(plain.begin(), plain.end()),
              served_file(std::string(entry.key.substr(1))))
        << entry.key;
  }
}

}  // namespace
}  // namespace qm::shell

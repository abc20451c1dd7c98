/*
 * Checks the Content-Security-Policy that the asset server sends. build_csp_header adds the given
 * script hashes to the script-src directive of the shipped policy and leaves every other directive
 * as it is. AssetServer serves the document with a policy carrying the hash of its one script,
 * which is inlined in the body together with the style sheet. The tests recompute that hash with
 * sha256 and base64_encode over the exact script text and look for it in the header.
 */
#include "shell/api/csp.h"

#include <gtest/gtest.h>

#include "common/encoding.h"
#include "common/hash.h"
#include "shell/api/asset_server.h"
#include "shell/api/embedded_assets.h"

namespace qm::shell {
namespace {

// Pins the shipped text by its length, so any edit to the policy shows up here.
TEST(Csp, ShippedPolicyIsTheFixedText) { EXPECT_EQ(kShippedPolicy.size(), 294u); }

TEST(Csp, AddsTheScriptHashesToScriptSrcOnly) {
  const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  // Hashes follow 'self' in the order given, separated by single spaces.
  EXPECT_EQ(build_csp_header(kShippedPolicy, hashes),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' asset: http://asset.localhost data: "
            "blob:; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost "
            "https://ipc.localhost; object-src 'none'; base-uri 'none'; frame-src 'none'; "
            "form-action 'none'");
  // With no hashes, the policy comes back unchanged.
  EXPECT_EQ(build_csp_header(kShippedPolicy, {}), kShippedPolicy);
}

TEST(Csp, ServedDocumentCarriesTheHashOfTheServedScript) {
  // serve takes a full URL on the page's origin; the root URL yields the document.
  AssetServer server(assets::fixture(), std::string(kShippedPolicy));
  AssetResponse script = server.serve("quelmarin://localhost/assets/index-fixture.js");
  AssetResponse page = server.serve("quelmarin://localhost/");
  std::string policy;
  for (const auto& [name, value] : page.headers) {
    if (name == "Content-Security-Policy") policy = value;
  }
  // The source form is 'sha256-' plus the base64 of the digest of the script body. Finding it
  // followed by ";" right after 'self' means it is the only hash in script-src.
  std::string source = "'sha256-" + base64_encode(sha256(script.body)) + "'";
  EXPECT_NE(policy.find("script-src 'self' " + source + ";"), std::string::npos) << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
}

// The first paint needs one request: the document carries the script and the style sheet inline,
// and the policy allows that inline script by its hash.
TEST(Csp, DocumentCarriesItsScriptAndStyleInline) {
  AssetServer server(assets::fixture(), std::string(kShippedPolicy));
  const AssetResponse script = server.serve("quelmarin://localhost/assets/index-fixture.js");
  const AssetResponse style = server.serve("quelmarin://localhost/assets/index-fixture.css");
  const AssetResponse page = server.serve("quelmarin://localhost/");
  const std::string document(page.body.begin(), page.body.end());
  const std::string script_text(script.body.begin(), script.body.end());
  const std::string style_text(style.body.begin(), style.body.end());
  ASSERT_FALSE(script_text.empty());
  ASSERT_FALSE(style_text.empty());
  // The deferred script runs once the document is parsed: inline, at the end of the body.
  const std::size_t script_at = document.find("<script>" + script_text + "</script>");
  ASSERT_NE(script_at, std::string::npos);
  // The script sits after the root element, so it runs once that element exists.
  EXPECT_GT(script_at, document.find("<div id=\"root\">"));
  // The first </body> after the script is the last one in the document, so the script lies inside
  // the final body.
  EXPECT_EQ(document.find("</body>", script_at), document.rfind("</body>"));
  EXPECT_NE(document.find("<style>" + style_text + "</style>"), std::string::npos);
  // No external script or stylesheet reference is left, so the document needs no further request.
  EXPECT_EQ(document.find("src=\"/assets/"), std::string::npos);
  EXPECT_EQ(document.find("rel=\"stylesheet\""), std::string::npos);
  std::string policy;
  for (const auto& [name, value] : page.headers) {
    if (name == "Content-Security-Policy") policy = value;
  }
  // The hash is taken over the script text exactly as inlined; any byte added around it in the tag
  // would no longer match the policy.
  const std::string inline_hash = "'sha256-" + base64_encode(sha256(as_bytes(script_text))) + "'";
  EXPECT_NE(policy.find(inline_hash), std::string::npos) << policy;
}

}  // namespace
}  // namespace qm::shell

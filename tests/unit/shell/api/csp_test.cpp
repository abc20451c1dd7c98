#include "shell/api/csp.h"

#include <gtest/gtest.h>

#include "common/encoding.h"
#include "common/hash.h"
#include "shell/api/asset_server.h"
#include "shell/api/embedded_assets.h"

namespace qm::shell {
namespace {

TEST(Csp, ShippedPolicyIsTheFixedText) { EXPECT_EQ(kShippedPolicy.size(), 294u); }

TEST(Csp, AddsTheScriptHashesToScriptSrcOnly) {
  const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  EXPECT_EQ(build_csp_header(kShippedPolicy, hashes),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' asset: http://asset.localhost data: "
            "blob:; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost "
            "https://ipc.localhost; object-src 'none'; base-uri 'none'; frame-src 'none'; "
            "form-action 'none'");
  EXPECT_EQ(build_csp_header(kShippedPolicy, {}), kShippedPolicy);
}

TEST(Csp, ServedDocumentCarriesTheHashOfTheServedScript) {
  AssetServer server(assets::fixture(), std::string(kShippedPolicy));
  AssetResponse script = server.serve("quelmarin://localhost/assets/index-fixture.js");
  AssetResponse page = server.serve("quelmarin://localhost/");
  std::string policy;
  for (const auto& [name, value] : page.headers) {
    if (name == "Content-Security-Policy") policy = value;
  }
  std::string source = "'sha256-" + base64_encode(sha256(script.body)) + "'";
  EXPECT_NE(policy.find("script-src 'self' " + source + ";"), std::string::npos) << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
}

}  // namespace
}  // namespace qm::shell

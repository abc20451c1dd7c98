#include <nlohmann/json.hpp>

#include "self_update/document.h"
#include "tests/support/update/fake_release_backend.h"
#include "tools/demo_backend/demo.h"

namespace qm::demo {
namespace {

// The demo has no newer launcher to install: the offered installer says so and fails, and the
// launcher's helper then keeps the running version.
const std::string kInstaller =
    "#!/bin/sh\necho 'the demo backend has no newer launcher to install' >&2\nexit 1\n" +
    std::string(4096, '#') + "\n";

}  // namespace

void serve_launcher_update(Backend& backend, test::FakeReleaseBackend& release, bool offer_newer) {
  const Config& config = release.config();
  const std::string version = offer_newer ? "0.1.24" : config.version;
  const nlohmann::json manifest = {
      {"schemaVersion", 1},
      {"kind", "launcher"},
      {"version", version},
      {"sequence", offer_newer ? 2 : 1},
      {"installerUrl", self_update::canonical_installer_url(config, version)},
      {"size", kInstaller.size()},
      {"sha256", test::sha256_of(kInstaller)},
      {"mandatory", false},
      {"approved", true}};
  const std::string document = test::sign_envelope(manifest, release.signer());
  backend.server.route(
      "GET", config.launcher_update_path,
      [document](const test::RecordedRequest&) { return test::json_reply(200, document); });
  backend.server.route("GET",
                       "/launcher/versions/" + version + "/" + config.launcher_installer_name,
                       [](const test::RecordedRequest&) {
                         test::Reply reply = test::text_reply(200, kInstaller);
                         return reply.set_header("Content-Type", "application/octet-stream");
                       });
}

}  // namespace qm::demo

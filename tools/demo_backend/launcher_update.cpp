#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "self_update/document.h"
#include "self_update/semver.h"
#include "tests/support/update/fake_release_backend.h"
#include "tools/demo_backend/demo.h"

namespace qm::demo {
namespace {

// The version of the newer launcher that --offer-update offers (the test launcher built as
// qm-test-launcher-next).
const std::string kNewerVersion = "0.1.24";

bool older(const std::string& version, const std::string& than) {
  auto a = self_update::parse_semver(version);
  auto b = self_update::parse_semver(than);
  return a && b && self_update::compare(*a, *b) < 0;
}

}  // namespace

std::string serve_launcher_update(Backend& backend, test::FakeReleaseBackend& release,
                                  std::shared_ptr<test::Gate> held) {
  const Config& config = release.config();
  const std::filesystem::path file = backend.options.home / "launcher-update.json";
  const nlohmann::json kept = load_state(file);
  std::uint64_t sequence = 0;
  std::string version = config.version;
  if (kept.is_object()) {
    sequence = kept.value("sequence", std::uint64_t{0});
    const std::string offered = text_at(kept, "version");
    if (!offered.empty() && older(version, offered)) version = offered;
  }
  if (backend.options.offer_update && older(version, kNewerVersion)) version = kNewerVersion;
  ++sequence;
  save_state(file, {{"sequence", sequence}, {"version", version}});

  // The installer of the offered version, when this start was given one. A launcher that already
  // runs the offered version never asks for it; the document still names an installer of a
  // plausible size, which fails if it is ever run.
  auto installer = std::make_shared<std::string>();
  if (!backend.options.launcher_installer.empty()) {
    std::ifstream in(backend.options.launcher_installer, std::ios::binary);
    installer->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (installer->empty()) {
    *installer =
        "#!/bin/sh\necho 'the demo backend has no installer for this version' >&2\nexit 1\n" +
        std::string(4096, '#') + "\n";
  }
  nlohmann::json manifest = {
      {"schemaVersion", 1},
      {"kind", "launcher"},
      {"version", version},
      {"sequence", sequence},
      {"installerUrl", self_update::canonical_installer_url(config, version)},
      {"size", installer->size()},
      {"sha256", test::sha256_of(*installer)},
      {"mandatory", false},
      {"approved", true}};
  const std::string document = test::sign_envelope(manifest, release.signer());
  backend.server.route(
      "GET", config.launcher_update_path,
      [document](const test::RecordedRequest&) { return test::json_reply(200, document); });
  backend.server.route("GET",
                       "/launcher/versions/" + version + "/" + config.launcher_installer_name,
                       [installer, version, held](const test::RecordedRequest&) {
                         say("the launcher downloads the installer of " + version);
                         test::Reply reply = test::text_reply(200, *installer);
                         reply.gate = held;
                         return reply.set_header("Content-Type", "application/octet-stream");
                       });
  return version;
}

}  // namespace qm::demo

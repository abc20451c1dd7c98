#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "self_update/document.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_config.h"
#include "tests/support/test_signer.h"
#include "tests/support/tls_test_ca.h"
#include "tests/support/update/test_release.h"

namespace qm::test {

// The launcher-update endpoints of the backend on loopback, over https with a certificate of a CA
// made for the run: the signed update document at the configured path and installers at their
// canonical addresses. Tests publish documents (signed by the run's key, or any text) and queue
// misbehaving replies on the server directly.
class FakeUpdateBackend {
 public:
  FakeUpdateBackend()
      : server_(HttpTestServerOptions{.tls = ca_.issue_backend()}),
        config_(make_config(server_.base_url())) {
    config_.ca_file = ca_.ca_file().string();
    config_.release_public_key = signer_.public_key_hex();
  }

  Config& config() { return config_; }
  const TestSigner& signer() const { return signer_; }
  HttpTestServer& server() { return server_; }
  const TestCa& ca() const { return ca_; }

  std::string document_path() const { return config_.launcher_update_path; }
  std::string installer_url(const std::string& version) const {
    return self_update::canonical_installer_url(config_, version);
  }
  std::string installer_path(const std::string& version) const {
    return "/launcher/versions/" + version + "/" + config_.launcher_installer_name;
  }

  // A valid manifest for `installer` as the installer of `version`.
  nlohmann::json manifest(const std::string& version, std::uint64_t sequence,
                          const std::string& installer, bool mandatory = false) const {
    return {{"schemaVersion", 1},
            {"kind", "launcher"},
            {"version", version},
            {"sequence", sequence},
            {"installerUrl", installer_url(version)},
            {"size", installer.size()},
            {"sha256", sha256_of(installer)},
            {"mandatory", mandatory},
            {"approved", true}};
  }

  std::string sign(const nlohmann::json& manifest) const {
    return sign_envelope(manifest, signer_);
  }

  // Serves `manifest` signed with the run's key as the update document.
  void publish(const nlohmann::json& manifest) { publish_text(sign(manifest)); }
  void publish_text(const std::string& text, int status = 200) {
    server_.route("GET", document_path(),
                  [text, status](const RecordedRequest&) { return json_reply(status, text); });
  }

  // Serves `bytes` at the canonical installer address of `version`.
  void serve_installer(const std::string& version, const std::string& bytes) {
    auto blob = std::make_shared<const std::string>(bytes);
    server_.route("GET", installer_path(version), [blob](const RecordedRequest&) {
      Reply reply;
      reply.body = ReplyBody(blob, 0, blob->size());
      reply.set_header("Content-Type", "application/octet-stream");
      return reply;
    });
  }

  std::size_t requests_to(const std::string& path) const {
    return server_.requests_to(path).size();
  }

 private:
  TestCa ca_;
  TestSigner signer_;
  HttpTestServer server_;
  Config config_;
};

}  // namespace qm::test

#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/test_config.h"
#include "tests/support/update/test_release.h"
#include "update/release.h"

namespace qm::test {

// The release endpoints of the backend on loopback: the signed document at the channel's
// address and the objects under "/releases/objects/{sha256}", served with correct ranges unless
// a test queues a misbehaving reply.
class FakeReleaseBackend {
 public:
  // Plain http on its loopback URL; or, given a CA, https as "https://backend.test/" with a
  // certificate from that CA. `signer` signs the releases: a fresh key pair unless given.
  explicit FakeReleaseBackend(const TestCa* ca = nullptr, TestSigner signer = TestSigner())
      : server_(ca == nullptr ? HttpTestServerOptions{}
                              : HttpTestServerOptions{.tls = ca->issue_backend()}),
        signer_(signer),
        config_(make_config(server_, ca)) {
    config_.release_public_key = signer_.public_key_hex();
    channel_ = update::release_channel(config_).value();
    server_.route_prefix("GET", "/releases/objects/", [this](const RecordedRequest& request) {
      const std::string digest = request.path().substr(std::string("/releases/objects/").size());
      const auto found = objects_.find(digest);
      if (found == objects_.end()) return text_reply(404, "missing");
      return range_reply(request, found->second);
    });
  }

  // Publishes `files` as the current release and serves their objects.
  void publish(const std::vector<ReleaseFile>& files, std::uint64_t sequence = 1,
               const std::string& version = "alpha-1") {
    for (const ReleaseFile& file : files) {
      objects_[sha256_of(file.content)] = std::make_shared<const std::string>(file.content);
    }
    publish_text(sign_envelope(make_manifest(origin(), files, sequence, version), signer_));
  }
  void publish_text(const std::string& envelope) {
    server_.route("GET", manifest_path(),
                  [envelope](const RecordedRequest&) { return json_reply(200, envelope); });
  }

  // The origin of the manifest and object URLs: the backend base without its final "/".
  std::string origin() const {
    const std::string& base = config_.backend_base;
    return base.substr(0, base.size() - 1);
  }
  static std::string manifest_path() { return "/releases/channels/alpha/manifest.json"; }
  std::string object_path(const std::string& content) const {
    return "/releases/objects/" + sha256_of(content);
  }
  std::shared_ptr<const std::string> object(const std::string& content) const {
    return objects_.at(sha256_of(content));
  }

  std::vector<RecordedRequest> object_requests() const {
    std::vector<RecordedRequest> out;
    for (auto& request : server_.requests()) {
      if (request.path().starts_with("/releases/objects/")) out.push_back(request);
    }
    return out;
  }

  HttpTestServer& server() { return server_; }
  const Config& config() const { return config_; }
  Config& config() { return config_; }
  const update::ReleaseChannel& channel() const { return channel_; }
  const TestSigner& signer() const { return signer_; }

 private:
  HttpTestServer server_;
  TestSigner signer_;
  Config config_;
  update::ReleaseChannel channel_;
  std::map<std::string, std::shared_ptr<const std::string>> objects_;
};

// Every regular file under `root` except the update's own state, with its content.
inline std::map<std::string, std::string> game_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(item.path(), root).string();
    if (relative.starts_with(".quelmarin") || !item.is_regular_file()) continue;
    tree[relative] = read_test_file(item.path());
  }
  return tree;
}

}  // namespace qm::test

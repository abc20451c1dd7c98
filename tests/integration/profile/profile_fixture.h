#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "device/credential.h"
#include "device/stored_device.h"
#include "profile/profile_context.h"
#include "tests/support/fake_backend.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/signed_in_cell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"
#include "tests/support/tls_test_ca.h"
#include "tests/support/wait.h"

namespace qm::test {

// Joins a relative path under the root and refuses one whose existing prefix is a symbolic
// link: the rule the launcher's managed paths follow, for tests of their users.
inline Result<std::filesystem::path> resolve_without_links(const std::filesystem::path& root,
                                                           std::string_view relative);

// A signed-in player with an approved device, the loopback backend, a TLS skin host
// "skins.test" trusted through a test CA, and a fresh data root. The skin download may take the
// patience bound: every skin host here answers.
struct ProfileFixture {
  ProfileFixture();

  // "https://skins.test/texture/<id>".
  std::string skin_url(const std::string& texture_id) const;
  device::StoredDevice approved_device() const;
  void store_device(const device::StoredDevice& device);

  TestCa ca;
  HttpTestServer backend;
  HttpTestServer skins;
  Config config;
  MemoryCredentialStore store;
  SignedInCell signed_in;
  TempDir root;
  profile::ProfileContext context;
};

inline Result<std::filesystem::path> resolve_without_links(const std::filesystem::path& root,
                                                           std::string_view relative) {
  std::filesystem::path path = root;
  for (const auto& part : std::filesystem::path(relative)) {
    if (part == "." || part == "..") return fail("bad path");
    path /= part;
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
      return fail("symbolic link");
    }
  }
  return path;
}

inline ProfileFixture::ProfileFixture()
    : skins(HttpTestServerOptions{.tls = ca.issue({"skins.test"})}),
      config(make_config(backend)),
      context{config, store, signed_in, root.path(), resolve_without_links} {
  config.skin_texture_host = "skins.test";
  config.ca_file = ca.ca_file().string();
  config.connect_to.push_back(skins.route_for("skins.test"));
  context.skin_timeout = kPatience;
  signed_in.sign_in("steve_01");
  store_device(approved_device());
}

inline std::string ProfileFixture::skin_url(const std::string& texture_id) const {
  return "https://skins.test/texture/" + texture_id;
}

inline device::StoredDevice ProfileFixture::approved_device() const {
  return {fake_backend::kDeviceId, fake_backend::kDeviceCredential, config.backend_base, false};
}

inline void ProfileFixture::store_device(const device::StoredDevice& device) {
  ASSERT_TRUE(device::store_device_credential(
      store, device::device_credential_target(config.backend_base), device));
}

}  // namespace qm::test

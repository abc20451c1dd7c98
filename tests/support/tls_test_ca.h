#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qm::test {

// A certificate and its private key, both PEM.
struct TlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

// A certificate authority made in memory when a test starts. Its certificate is written to a file
// in a temporary folder of its own (a TempDir) that clients trust through their CA-file override;
// the folder goes away with the object.
class TestCa {
 public:
  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // A server certificate signed by this CA for the given DNS names and IP addresses.
  TlsIdentity issue(const std::vector<std::string>& dns_names,
                    const std::vector<std::string>& ip_addresses = {}) const;
  // "backend.test" and "localhost" with 127.0.0.1: what the loopback backend answers as.
  TlsIdentity issue_backend() const;

  const std::filesystem::path& ca_file() const { return ca_file_; }
  const std::string& certificate_pem() const { return certificate_pem_; }

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::string certificate_pem_;
  TempDir dir_;
  std::filesystem::path ca_file_;
};

}  // namespace qm::test

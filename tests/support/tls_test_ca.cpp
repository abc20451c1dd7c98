/*
 * Builds an in-memory P-256 certificate authority for TLS tests with OpenSSL. The constructor
 * self-signs a CA certificate and writes its PEM to ca.pem in the object's own TempDir. issue
 * creates a new key and leaf certificate for the given names and signs it with the CA key. Each
 * certificate goes through the same order: make_certificate sets the fields, add_extension
 * attaches the extensions, and sign comes last. OpenSSL objects are held in unique_ptrs with
 * custom deleters so that a throw from check frees them.
 */
#include "tests/support/tls_test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace qm::test {
namespace {

// These deleters let unique_ptr release OpenSSL objects with their matching free functions.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Failures here are broken test set-up, not outcomes a test checks.
void check(bool ok, const char* what) {
  // Every failure throws a runtime_error prefixed with "test CA: ", naming the step that failed.
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

PkeyPtr make_key() {
  // EVP_EC_gen returns nullptr on failure, and check turns that into an exception.
  PkeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context is given both issuer and subject. The "hash" subject key identifier reads the
  // subject's public key, and "keyid" copies the issuer's identifier, so the key must be set
  // first.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key`, issued by `issuer` (itself when null); extensions and signature follow.
X509Ptr make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer) {
  // A process-wide atomic counter starting at 1 gives each certificate made in this process a
  // distinct serial, even across threads.
  static std::atomic<long> serial{1};
  X509Ptr cert(X509_new());
  check(cert != nullptr, "certificate");
  // Version value 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // A little slack before now so a clock a second behind does not reject the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // The certificate expires 24 hours after creation.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // A null issuer makes the certificate self-issued: the issuer name equals its own subject.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

// Signing must come after every extension is added, because the signature covers them.
void sign(X509* cert, EVP_PKEY* key) { check(X509_sign(cert, key, EVP_sha256()) > 0, "signing"); }

std::string to_pem(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
  char* data = nullptr;
  // The memory BIO's data has no terminating nul and lives inside the BIO, so it is copied by
  // length before the BIO is freed.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string to_pem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

// Defining Keys here keeps OpenSSL types out of the header.
struct TestCa::Keys {
  PkeyPtr key;
  X509Ptr certificate;
};

TestCa::TestCa() : keys_(std::make_unique<Keys>()) {
  keys_->key = make_key();
  keys_->certificate = make_certificate(keys_->key.get(), "Quelmarin Test CA", nullptr);
  X509* cert = keys_->certificate.get();
  // Only the CA gets CA:TRUE and keyCertSign. Its subject key identifier is what each issued
  // certificate's authority key identifier copies.
  add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(cert, cert, NID_subject_key_identifier, "hash");
  sign(cert, keys_->key.get());
  certificate_pem_ = to_pem(cert);
  // dir_ is already constructed when the body runs, so the file goes into the object's own folder.
  ca_file_ = dir_ / "ca.pem";
  write_test_file(ca_file_, certificate_pem_);
}

TestCa::~TestCa() = default;

TlsIdentity TestCa::issue(const std::vector<std::string>& dns_names,
                          const std::vector<std::string>& ip_addresses) const {
  PkeyPtr key = make_key();
  // With no DNS names, the first IP address becomes the common name; if both lists are empty, at()
  // throws std::out_of_range.
  const std::string common_name = dns_names.empty() ? ip_addresses.at(0) : dns_names.front();
  X509Ptr cert = make_certificate(key.get(), common_name, keys_->certificate.get());
  std::string names;
  for (const auto& dns : dns_names) names += (names.empty() ? "" : ",") + ("DNS:" + dns);
  for (const auto& ip : ip_addresses) names += (names.empty() ? "" : ",") + ("IP:" + ip);
  add_extension(cert.get(), keys_->certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert.get(), keys_->certificate.get(), NID_key_usage,
                "critical,digitalSignature,keyEncipherment");
  add_extension(cert.get(), keys_->certificate.get(), NID_ext_key_usage, "serverAuth");
  add_extension(cert.get(), keys_->certificate.get(), NID_subject_alt_name, names);
  add_extension(cert.get(), keys_->certificate.get(), NID_authority_key_identifier, "keyid");
  // The leaf is signed with the CA's key, not its own, so clients that trust ca.pem accept it.
  sign(cert.get(), keys_->key.get());
  return TlsIdentity{to_pem(cert.get()), to_pem(key.get())};
}

TlsIdentity TestCa::issue_backend() const {
  return issue({"backend.test", "localhost"}, {"127.0.0.1"});
}

}  // namespace qm::test

/*
 * Computes SHA-256 and MD5 through OpenSSL's EVP interface, both in one shot and, for SHA-256,
 * incrementally through a context kept on the heap. Each algorithm is fetched once into a
 * function-local static and reused by every context and call. Any OpenSSL failure becomes an
 * exception rather than a result.
 */
#include "common/hash.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "common/encoding.h"

namespace qm {
namespace {

// Fetched once: an implicit fetch on every EVP_DigestInit costs a provider lookup per hash.
const EVP_MD* fetched(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) throw std::runtime_error(std::string("digest unavailable: ") + name);
  return md;
}

const EVP_MD* sha256_md() {
  static const EVP_MD* md = fetched("SHA256");
  return md;
}

const EVP_MD* md5_md() {
  static const EVP_MD* md = fetched("MD5");
  return md;
}

void check(int ok) {
  if (ok != 1) throw std::runtime_error("OpenSSL digest failure");
}

template <std::size_t N>
std::array<std::uint8_t, N> one_shot(const EVP_MD* md, std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, N> digest{};
  unsigned int length = 0;
  // N must equal the digest size of md: 32 for SHA-256 and 16 for MD5, as the callers pass.
  check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, md, nullptr));
  return digest;
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Context() {
    if (ctx == nullptr) throw std::bad_alloc();
    // Initialised at construction so update() can run at once; a failure throws, so the unique_ptr
    // never holds a half-made context.
    check(EVP_DigestInit_ex2(ctx, sha256_md(), nullptr));
  }
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  check(EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(context_->ctx, digest.data(), &length));
  // Re-initialising after finalisation lets the same hasher start a new digest, as finish()
  // promises.
  check(EVP_DigestInit_ex2(context_->ctx, sha256_md(), nullptr));
  return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  return one_shot<32>(sha256_md(), bytes);
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return hex_encode(sha256(bytes)); }

Md5Digest md5(std::span<const std::uint8_t> bytes) { return one_shot<16>(md5_md(), bytes); }

}  // namespace qm

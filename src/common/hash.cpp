#include "common/hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/encoding.h"
#include "common/file.h"

namespace qm {
namespace {

// 256 KiB reads: large enough that the system call cost vanishes next to SHA-NI hashing, small
// enough to stay in L2.
constexpr std::size_t kFileBlock = 256 * 1024;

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
  check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, md, nullptr));
  return digest;
}

// One block per thread, allocated on first use: hashing thousands of small game files must not
// map and unmap a fresh block each time.
std::span<char> file_block() {
  thread_local std::unique_ptr<char[]> block;
  if (!block) block = std::make_unique_for_overwrite<char[]>(kFileBlock);
  return {block.get(), kFileBlock};
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Context() {
    if (ctx == nullptr) throw std::bad_alloc();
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
  check(EVP_DigestInit_ex2(context_->ctx, sha256_md(), nullptr));
  return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  return one_shot<32>(sha256_md(), bytes);
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return hex_encode(sha256(bytes)); }

Md5Digest md5(std::span<const std::uint8_t> bytes) { return one_shot<16>(md5_md(), bytes); }

Result<Sha256Digest> sha256_of(File& file) {
  // Doubles the kernel's read-ahead; the advice is only a hint, so its failure is ignored.
  (void)::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  Sha256 hasher;
  const std::span<char> block = file_block();
  for (;;) {
    QM_TRY_ASSIGN(got, file.read_some(block));
    if (got == 0) break;
    hasher.update({reinterpret_cast<const std::uint8_t*>(block.data()), got});
  }
  return hasher.finish();
}

Result<Sha256Digest> sha256_file(const std::filesystem::path& path) {
  QM_TRY_ASSIGN(file, File::open_read(path.string()));
  return sha256_of(file);
}

}  // namespace qm

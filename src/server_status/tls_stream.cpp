/*
 * Runs a verified TLS client over a platform socket for the status ping, with every socket
 * transfer bounded in time. open checks the host and builds an OpenSSL context and connection
 * bound to the given TrustStore. It then plugs in a custom BIO whose callbacks reach the
 * connection's State through the BIO's data. The handshake runs lazily from the first write_all or
 * read_exact, and any failure is recorded in State and stays. TrustStore wraps an X509_STORE
 * loaded from PEM text or a file, and system_trust_store keeps one for the process.
 */
#include "server_status/tls_stream.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/file.h"
#include "platform/trust_roots.h"
#include "server_status/messages.h"

namespace qm::server_status {

struct TlsStream::State {
  platform::StreamSocket socket;
  TransferBounds bounds;
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  bool handshaken = false;
  bool failed = false;

  // The destructor body runs before the members are destroyed, so the socket is still open when
  // SSL_shutdown sends its close notice through the BIO. SSL_free also frees the BIO that
  // SSL_set_bio attached.
  ~State() {
    if (ssl != nullptr) {
      // One close notice at most, never waiting for the peer's.
      if (handshaken && !failed) (void)SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    if (context != nullptr) SSL_CTX_free(context);
  }
};

namespace {

using State = TlsStream::State;

State* state_of(BIO* bio) { return static_cast<State*>(BIO_get_data(bio)); }

// The socket beneath OpenSSL: every transfer bounded by the connection's limits, and sends that
// never raise SIGPIPE (OpenSSL's own socket BIO writes with write(2)).
int bio_write(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
  // With the retry flags cleared, a 0 return is a hard failure to OpenSSL rather than a request to
  // try again, so SSL calls never spin.
  BIO_clear_retry_flags(bio);
  State* state = state_of(bio);
  std::chrono::milliseconds timeout = state->bounds.next();
  // A spent deadline fails at once without touching the socket.
  if (timeout.count() <= 0) return 0;
  auto sent = state->socket.send_some(std::span(reinterpret_cast<const std::uint8_t*>(data), size),
                                      timeout);
  if (!sent) return 0;
  *written = *sent;
  return 1;
}

int bio_read(BIO* bio, char* data, std::size_t size, std::size_t* read) {
  BIO_clear_retry_flags(bio);
  State* state = state_of(bio);
  std::chrono::milliseconds timeout = state->bounds.next();
  if (timeout.count() <= 0) return 0;
  auto got =
      state->socket.receive_some(std::span(reinterpret_cast<std::uint8_t*>(data), size), timeout);
  // Receiving zero bytes means the peer closed the connection, and it is reported as a failure
  // like any other.
  if (!got || *got == 0) return 0;
  *read = *got;
  return 1;
}

// OpenSSL flushes its write BIO during the handshake; answering 1 to a flush lets that succeed,
// and every other control reports 0.
long bio_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* socket_method() {
  // Made once and kept for the process: every connection's BIO refers to it.
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qm socket");
    // A failed allocation is also kept as null, so every later open fails "TLS failed" at the BIO
    // step.
    if (made == nullptr) return made;
    BIO_meth_set_write_ex(made, bio_write);
    BIO_meth_set_read_ex(made, bio_read);
    BIO_meth_set_ctrl(made, bio_ctrl);
    return made;
  }();
  return method;
}

bool is_ip_literal(const std::string& host) {
  ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
  if (address == nullptr) {
    // The failed parse leaves an entry on OpenSSL's error queue; clearing it keeps later SSL calls
    // from reporting it.
    ERR_clear_error();
    return false;
  }
  ASN1_OCTET_STRING_free(address);
  return true;
}

bool is_dns_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  // The loop runs while start can still begin a label, and a trailing or doubled dot yields an
  // empty label that fails. Example: "a.b" checks "a", then "b", then stops with start at 4;
  // "a.b." fails on its empty last label.
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    std::string_view label = host.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (char c : label) {
      bool ok =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

TrustStore::~TrustStore() { X509_STORE_free(static_cast<X509_STORE*>(store_)); }

Result<std::shared_ptr<const TrustStore>> TrustStore::from_pem(std::string_view pem) {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return fail("no memory for a trust store");
  // Owning the store before the BIO is made means every early return frees it through the
  // destructor.
  std::shared_ptr<const TrustStore> owner(new TrustStore(store));
  BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (input == nullptr) return fail("no memory for a trust store");
  int added = 0;
  while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
    // Only certificates the store accepts are counted. Each certificate read is freed here either
    // way, since the store keeps its own reference.
    if (X509_STORE_add_cert(store, certificate) == 1) ++added;
    X509_free(certificate);
  }
  BIO_free(input);
  ERR_clear_error();  // the end of the text shows up as an error
  if (added == 0) return fail("no certificate in the trust store's text");
  return owner;
}

Result<std::shared_ptr<const TrustStore>> TrustStore::from_file(const std::string& path) {
  // A system file, not one of ours: links are followed (distributions link their bundle).
  auto file = platform::File::open_read(path);
  if (!file) {
    if (file.error().code == ENOENT) return fail(path + ": no such file");
    return fail(describe(file.error()));
  }
  // The read is capped at 16 MiB (16 << 20 bytes).
  auto text = file->read_all(16 << 20);
  if (!text) return fail(describe(OsError{text.error().operation, text.error().code, path}));
  return from_pem(*text);
}

std::shared_ptr<const TrustStore> system_trust_store() {
  static std::shared_ptr<const TrustStore>* roots = [] {
    auto loaded = TrustStore::from_file(platform::system_root_certificates_file());
    if (loaded) return new std::shared_ptr<const TrustStore>(*loaded);
    // A store that trusts nothing makes every certificate check fail, so the ping fails rather
    // than connecting unverified.
    return new std::shared_ptr<const TrustStore>(new TrustStore(X509_STORE_new()));
  }();
  return *roots;
}

bool is_valid_tls_name(std::string_view host) {
  return is_ip_literal(std::string(host)) || is_dns_name(host);
}

std::chrono::milliseconds TransferBounds::next() const {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock->monotonic_now());
  // Example: with per_transfer at 2000 ms and 500 ms left before the deadline, the next transfer
  // gets 500 ms. Past the deadline the result is negative, and the BIO callbacks fail.
  return std::min(per_transfer, left);
}

TlsStream::TlsStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsStream::~TlsStream() = default;

Result<std::unique_ptr<TlsStream>> TlsStream::open(platform::StreamSocket socket,
                                                   const std::string& host, const TrustStore& trust,
                                                   TransferBounds bounds) {
  const bool ip_literal = is_ip_literal(host);
  if (!ip_literal && !is_dns_name(host)) return fail(std::string(messages::kInvalidTlsName));
  auto state = std::make_unique<State>();
  state->socket = std::move(socket);
  state->bounds = bounds;
  const std::string tls_failed(messages::kTlsFailed);

  state->context = SSL_CTX_new(TLS_client_method());
  if (state->context == nullptr) return fail(tls_failed);
  SSL_CTX_set_min_proto_version(state->context, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(state->context, TLS1_3_VERSION);
  // With no callback set, a chain that does not reach the trust store, or a host that does not
  // match, aborts SSL_connect.
  SSL_CTX_set_verify(state->context, SSL_VERIFY_PEER, nullptr);
  // set1 takes its own reference on the store, so the X509_STORE stays alive for the context even
  // if the TrustStore object is released.
  SSL_CTX_set1_cert_store(state->context, static_cast<X509_STORE*>(trust.native()));

  state->ssl = SSL_new(state->context);
  if (state->ssl == nullptr) return fail(tls_failed);
  if (ip_literal) {
    // An address is checked against the certificate's IP entries and is never sent as SNI.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(state->ssl), host.c_str()) != 1) {
      return fail(tls_failed);
    }
  } else if (SSL_set_tlsext_host_name(state->ssl, host.c_str()) != 1 ||
             SSL_set1_host(state->ssl, host.c_str()) != 1) {
    return fail(tls_failed);
  }
  BIO_METHOD* method = socket_method();
  BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
  if (bio == nullptr) return fail(tls_failed);
  // The BIO holds a raw pointer to State. State lives on the heap under unique_ptr, so moving that
  // pointer into TlsStream leaves the address valid.
  BIO_set_data(bio, state.get());
  BIO_set_init(bio, 1);
  // The same BIO serves both reads and writes, and the SSL object now owns it.
  SSL_set_bio(state->ssl, bio, bio);
  // Any failed step before this returns with state destroyed, and State's destructor frees
  // whatever was made; the handshake has not run, so no close notice is sent.
  return std::unique_ptr<TlsStream>(new TlsStream(std::move(state)));
}

bool TlsStream::handshake() {
  if (state_->handshaken) return true;
  if (state_->failed) return false;
  // The BIO never asks for a retry, so SSL_connect runs to completion or failure, each socket
  // transfer within its bounds.
  if (SSL_connect(state_->ssl) != 1) {
    ERR_clear_error();
    state_->failed = true;
    return false;
  }
  state_->handshaken = true;
  return true;
}

bool TlsStream::write_all(std::span<const std::uint8_t> bytes) {
  if (!handshake()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    // The loop covers writes that report fewer bytes than asked. A failure marks the stream
    // failed, so neither a later call nor the destructor writes again.
    if (SSL_write_ex(state_->ssl, bytes.data() + done, bytes.size() - done, &written) != 1) {
      ERR_clear_error();
      state_->failed = true;
      return false;
    }
    done += written;
  }
  return true;
}

bool TlsStream::read_exact(std::span<std::uint8_t> buffer) {
  if (!handshake()) return false;
  std::size_t done = 0;
  while (done < buffer.size()) {
    std::size_t got = 0;
    // SSL_read_ex may return less than requested, such as one record's worth, so reading repeats
    // until the buffer is full.
    if (SSL_read_ex(state_->ssl, buffer.data() + done, buffer.size() - done, &got) != 1) {
      ERR_clear_error();
      state_->failed = true;
      return false;
    }
    done += got;
  }
  return true;
}

}  // namespace qm::server_status

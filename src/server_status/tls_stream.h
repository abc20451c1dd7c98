#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "platform/socket.h"

namespace qm::server_status {

class TrustStore;
std::shared_ptr<const TrustStore> system_trust_store();

// The root certificates a server's chain must lead to. Built once and shared read-only by every
// connection.
class TrustStore {
 public:
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Every certificate of a PEM text; fails when it holds none.
  static Result<std::shared_ptr<const TrustStore>> from_pem(std::string_view pem);
  static Result<std::shared_ptr<const TrustStore>> from_file(const std::string& path);

  void* native() const { return store_; }  // X509_STORE*

 private:
  friend std::shared_ptr<const TrustStore> system_trust_store();
  explicit TrustStore(void* store) : store_(store) {}
  void* store_;
};

// The system's public web roots, read on first use and kept for the process. Empty (a store that
// trusts nothing) when the system's file cannot be read.
std::shared_ptr<const TrustStore> system_trust_store();

// Whether `host` can name a TLS server: an IP literal, or a DNS name of labels of 1 to 63 letters,
// digits and hyphens (no hyphen at either end), 253 bytes at most.
bool is_valid_tls_name(std::string_view host);

// Bounds on the transfers of one connection: each single read or write gets at most
// `per_transfer`, and none runs past `deadline` (the whole exchange's end).
struct TransferBounds {
  std::chrono::milliseconds per_transfer{0};
  std::chrono::steady_clock::time_point deadline;
  const Clock* clock = &system_clock();

  // The time the next transfer may take; zero or less when none is left.
  std::chrono::milliseconds next() const;
};

// A TLS 1.2/1.3 client over a connected socket: the server's certificate is checked against the
// trust store and the host (as an IP address when the host is one, otherwise as a DNS name, which
// also goes out as the server name). The handshake runs with the first write.
class TlsStream {
 public:
  // Fails "Invalid TLS name" for a host that cannot name a server and "TLS failed" when the
  // connection state cannot be set up.
  static Result<std::unique_ptr<TlsStream>> open(platform::StreamSocket socket,
                                                 const std::string& host, const TrustStore& trust,
                                                 TransferBounds bounds);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Writes every byte (running the handshake first when it has not run); false on any failure.
  bool write_all(std::span<const std::uint8_t> bytes);
  // Reads exactly buffer.size() bytes; false on any failure or an early end.
  bool read_exact(std::span<std::uint8_t> buffer);

  // The connection's OpenSSL state; defined beside the implementation.
  struct State;

 private:
  explicit TlsStream(std::unique_ptr<State> state);
  bool handshake();
  std::unique_ptr<State> state_;
};

}  // namespace qm::server_status

#include "platform/trust_roots.h"

namespace qm::platform {

// Debian's ca-certificates bundle. Named directly rather than through OpenSSL's default paths,
// which SSL_CERT_FILE and SSL_CERT_DIR in the environment would redirect.
std::string system_root_certificates_file() { return "/etc/ssl/certs/ca-certificates.crt"; }

}  // namespace qm::platform

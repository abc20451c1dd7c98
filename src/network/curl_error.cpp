#include "network/curl_error.h"

#include <curl/curl.h>

namespace qm::network {

HttpError classify_curl_error(int code, std::string detail, bool handshake_done) {
  HttpError error{HttpErrorKind::kTransfer, std::move(detail), false};
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      error.kind = HttpErrorKind::kConnect;
      error.connect_phase = true;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      error.kind = HttpErrorKind::kTls;
      error.connect_phase = true;
      break;
    // TLS failures that a second address cannot mend (our own set-up is wrong), so they are not
    // counted as failures to connect.
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      error.kind = HttpErrorKind::kTls;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      error.kind = HttpErrorKind::kTimeout;
      // A request can only have reached the server once the connection stood; before that the
      // time-out is as much a failure to connect as a refusal is.
      error.connect_phase = !handshake_done;
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      error.kind = HttpErrorKind::kBuild;
      break;
    default:
      break;
  }
  return error;
}

}  // namespace qm::network

/*
 * Checks classify_curl_error. It maps a CURLcode, plus whether the TLS handshake had finished, to
 * an HttpError kind and a connect_phase flag, and passes the detail text through unchanged.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "network/curl_error.h"

namespace qm::network {
namespace {

// connect_phase is expected only for resolve, connect, early TLS and pre-handshake timeout
// failures. CURLE_SSL_CERTPROBLEM and a pinned-key mismatch are TLS errors that do not count as
// connecting.
struct ClassCase {
  CURLcode code;
  bool handshake_done;
  HttpErrorKind kind;
  bool connect_phase;
};

// Only failures before the request can have left count as connecting: those are the ones a
// second address may mend without sending anything twice.
const ClassCase kClassCases[] = {
    {CURLE_COULDNT_RESOLVE_HOST, false, HttpErrorKind::kConnect, true},
    {CURLE_COULDNT_RESOLVE_PROXY, false, HttpErrorKind::kConnect, true},
    {CURLE_COULDNT_CONNECT, false, HttpErrorKind::kConnect, true},
    {CURLE_SSL_CONNECT_ERROR, false, HttpErrorKind::kTls, true},
    {CURLE_PEER_FAILED_VERIFICATION, false, HttpErrorKind::kTls, true},
    {CURLE_SSL_CACERT_BADFILE, false, HttpErrorKind::kTls, true},
    {CURLE_OPERATION_TIMEDOUT, false, HttpErrorKind::kTimeout, true},
    {CURLE_OPERATION_TIMEDOUT, true, HttpErrorKind::kTimeout, false},
    {CURLE_SSL_CERTPROBLEM, false, HttpErrorKind::kTls, false},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, false, HttpErrorKind::kTls, false},
    {CURLE_GOT_NOTHING, true, HttpErrorKind::kTransfer, false},
    {CURLE_RECV_ERROR, true, HttpErrorKind::kTransfer, false},
    {CURLE_SEND_ERROR, true, HttpErrorKind::kTransfer, false},
    {CURLE_PARTIAL_FILE, true, HttpErrorKind::kTransfer, false},
    {CURLE_WRITE_ERROR, true, HttpErrorKind::kTransfer, false},
    {CURLE_URL_MALFORMAT, false, HttpErrorKind::kBuild, false},
};

TEST(CurlErrorClassification, ConnectPhaseOnlyBeforeTheConnectionStood) {
  for (const auto& c : kClassCases) {
    // Two rows share CURLE_OPERATION_TIMEDOUT, so the trace adds the handshake state to tell them
    // apart. A timeout counts as connecting only before the handshake.
    SCOPED_TRACE(std::to_string(c.code) + (c.handshake_done ? " after handshake" : ""));
    HttpError error = classify_curl_error(c.code, "detail", c.handshake_done);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.connect_phase, c.connect_phase);
    EXPECT_EQ(error.detail, "detail");
  }
}

}  // namespace
}  // namespace qm::network

/*
 * Tests check_request, which refuses a request whose method, header names, header values, routes
 * or timeout could break or change the HTTP message it sends. Every refusal has the kind kBuild.
 * Each case starts from a default request with only the URL set and changes one field.
 */
#include <gtest/gtest.h>

#include "network/http.h"

namespace qm::network {
namespace {

// A plain function pointer, which the captureless lambdas below convert to.
struct CheckCase {
  const char* name;
  void (*change)(HttpRequest&);
  bool accepted;
};

const CheckCase kCheckCases[] = {
    {"plain GET", [](HttpRequest&) {}, true},
    {"custom method", [](HttpRequest& r) { r.method = "PROPFIND"; }, true},
    {"empty header value",
     [](HttpRequest& r) {
       // An empty value and a tab inside a value are allowed.
       r.headers = {{"X-A", ""}};
     },
     true},
    {"header value with tab",
     [](HttpRequest& r) {
       r.headers = {{"X-A", "a\tb"}};
     },
     true},
    {"method with space", [](HttpRequest& r) { r.method = "GET /x"; }, false},
    {"empty method", [](HttpRequest& r) { r.method = ""; }, false},
    {"header value CR LF",
     [](HttpRequest& r) {
       // A CR LF would end the header line and start a second, forged header.
       r.headers = {{"X-A", "a\r\nHost: evil"}};
     },
     false},
    {"header value LF",
     [](HttpRequest& r) {
       r.headers = {{"X-A", "a\nb"}};
     },
     false},
    {"header value CR",
     [](HttpRequest& r) {
       r.headers = {{"X-A", "a\rb"}};
     },
     false},
    {"header value NUL",
     [](HttpRequest& r) {
       // The explicit length of 3 keeps the NUL byte, which the literal alone would cut off.
       r.headers = {{"X-A", std::string("a\0b", 3)}};
     },
     false},
    {"header name with colon",
     [](HttpRequest& r) {
       // A colon or a space in a name would change where the name ends, and an empty name is
       // refused too.
       r.headers = {{"X:A", "v"}};
     },
     false},
    {"header name with space",
     [](HttpRequest& r) {
       r.headers = {{"X A", "v"}};
     },
     false},
    {"empty header name",
     [](HttpRequest& r) {
       r.headers = {{"", "v"}};
     },
     false},
    {"route with LF", [](HttpRequest& r) { r.connect_to = {"h:443:1.2.3.4:443\nx"}; }, false},
    {"negative time-out", [](HttpRequest& r) { r.total_timeout = std::chrono::milliseconds(-1); },
     false},
};

TEST(HttpRequestCheck, RefusesWhatCouldChangeTheWireFormat) {
  for (const auto& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    HttpRequest request;
    request.url = parse_url("https://backend.test/api").value();
    c.change(request);
    auto checked = check_request(request);
    EXPECT_EQ(checked.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(checked.error().kind, HttpErrorKind::kBuild);
    }
  }
}

}  // namespace
}  // namespace qm::network

/*
 * Checks the script injected into the page. host_script(key, transport) embeds the bridge key and
 * the names the page relies on, and it can replace the default WebView handler with another post
 * function. emit_script builds the call that hands an event's JSON text to the page's __emit as
 * one string literal.
 */
#include "shell/api/host_script.h"

#include <gtest/gtest.h>

namespace qm::shell {
namespace {

TEST(HostScript, CarriesTheBridgeKeyAndTheContractNames) {
  std::string script = host_script("abc123");
  // The key appears as a quoted JavaScript string assigned to KEY.
  EXPECT_NE(script.find("var KEY = \"abc123\";"), std::string::npos);
  for (const char* name : {"__QM_HOST__", "__QM_IN_HOST__", "handlers.qm", "data-qm-drag-region",
                           "__emit", "host:window-resized"}) {
    EXPECT_NE(script.find(name), std::string::npos) << name;
  }
}

TEST(HostScript, TakesAnotherTransportInPlaceOfTheWebViewsHandler) {
  // A given transport replaces the handlers.qm one, and the @TRANSPORT@ placeholder leaves no
  // trace.
  std::string script = host_script("abc123", "  function post(m) { return m; }");
  EXPECT_NE(script.find("function post(m) { return m; }"), std::string::npos);
  EXPECT_EQ(script.find("handlers.qm"), std::string::npos);
  EXPECT_EQ(script.find("@TRANSPORT@"), std::string::npos);
  EXPECT_NE(script.find("__QM_HOST__"), std::string::npos);
}

TEST(HostScript, EventTextsReachThePageAsStringLiterals) {
  EXPECT_EQ(
      emit_script("game-job", R"({"message":"a\"</script>)"
                              "\xE2\x80\xA8"
                              R"("})"),
      R"(window.__QM_HOST__&&window.__QM_HOST__.__emit("game-job","{\"message\":\"a\\\"</script>\u2028\"}");)");
}

}  // namespace
}  // namespace qm::shell

/*
 * Runs the launcher on a page script that probes its origin, content policy, network reach and
 * command bridge, and checks the report line each probe writes. CountingListener supplies a
 * loopback port for the script to fetch. A zero connection count shows the fetch was refused
 * before any connection was made. The script ends by subscribing to a "game-job" event, asking the
 * test channel to emit one, and closing the window when it arrives. The test waits for that event
 * line, then for the process to exit, and only then reads the whole report.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/support/launcher_process.h"

namespace qm::test {
namespace {

// A loopback port that counts every connection made to it.
class CountingListener {
 public:
  // The zero-initialised address leaves port 0, so the kernel picks a free loopback port, which
  // getsockname then reads back.
  CountingListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 16);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The 100 ms poll timeout bounds how long the thread takes to notice stop_; each accepted
    // client is counted and closed at once.
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
          int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (client >= 0) {
            ++connections_;
            ::close(client);
          }
        }
      }
    });
  }
  // The thread is stopped and joined before the socket closes, so it never polls a closed
  // descriptor.
  ~CountingListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

constexpr char kBridgeScript[] = R"JS((async function () {
  const report = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const host = window.__QM_HOST__;
  report("origin " + location.origin + " " + (window.__QM_IN_HOST__ === true));
  // An inline script either runs or is refused with a policy violation; the page waits for one
  // of the two, as long as the test's patience.
  let refused = false;
  document.addEventListener("securitypolicyviolation", () => { refused = true; });
  const inline = document.createElement("script");
  inline.textContent = "window.__inlineRan = true;";
  document.head.appendChild(inline);
  const end = performance.now() + PATIENCE_MS;
  while (!refused && window.__inlineRan !== true && performance.now() < end) {
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  report("inline " + (window.__inlineRan === true ? "ran" : "blocked"));
  report("page " + (document.querySelector("header[data-qm-drag-region]") !== null));
  try { await fetch("http://127.0.0.1:@PORT@/probe"); report("fetch reached"); }
  catch (e) { report("fetch blocked"); }
  try { report("sync " + JSON.stringify(await host.invoke("launcher_build_info"))); }
  catch (e) { report("sync failed " + e); }
  try { await host.invoke("launcher_news"); report("async resolved"); }
  catch (e) { report("async " + typeof e + " " + e); }
  try { await host.invoke("nope", {}); report("unknown resolved"); }
  catch (e) { report("unknown " + typeof e + " " + e); }
  try { await host.invoke("launcher_build_info", { big: 1n }); report("bigint resolved"); }
  catch (e) { report("bigint " + typeof e); }
  // The core reads JSON text only: any other value is an unreadable message.
  report("object " + await window.webkit.messageHandlers.qm.postMessage({ kind: "cmd" }));
  await host.listen("game-job", (payload) => {
    report("event " + JSON.stringify(payload));
    host.window.close();
  });
  window.webkit.messageHandlers.qmtest.postMessage(
    'emit game-job {"state":"RUNNING","pid":7,"message":"Minecraft \\u0437\\u0430\\u043f\\u0443\\u0449\\u0435\\u043d\\u2028</script>","logPath":null}');
})();
)JS";

TEST(PageBridge, ServesThePageUnderItsPolicyAndRoundTripsCommandsAndEvents) {
  CountingListener other_port;
  LauncherHome home("page");
  std::string script = kBridgeScript;
  // Six is the length of "@PORT@", the placeholder inside the fetch URL.
  script.replace(script.find("@PORT@"), 6, std::to_string(other_port.port()));
  home.configure(script);
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  // A pid above zero is the only sign that the spawn succeeded.
  ASSERT_GT(launcher.pid, 0);

  std::optional<std::string> event = home.wait_for("event ");
  // The script closes the window once the event arrives, so the exit is awaited only after the
  // event line; a launcher still running is killed rather than left behind.
  std::optional<platform::ExitStatus> status = launcher.wait();
  if (!status) launcher.kill();
  // The report is read once after the process stopped, so it holds every line the script wrote.
  std::vector<std::string> lines = home.report();
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("origin quelmarin://localhost true"));
  EXPECT_TRUE(has("inline blocked"));
  EXPECT_TRUE(has("page true"));
  EXPECT_TRUE(has("fetch blocked"));
  // A blocked fetch alone could be a refused connection; zero accepted connections shows no
  // request left the page.
  EXPECT_EQ(other_port.connections(), 0);
  EXPECT_TRUE(has(
      R"(sync {"version":"0.1.23","buildId":"test","api":"http://127.0.0.1:9","gameTls":"127.0.0.1:25565"})"));
  // The backend of this run listens nowhere: the news command fails with its own text.
  EXPECT_TRUE(has("async string Новости временно недоступны"));
  EXPECT_TRUE(has("unknown string Command nope not found"));
  // Only the type of the rejection is checked for the BigInt argument, because its text is not
  // fixed here.
  EXPECT_TRUE(has("bigint string"));
  EXPECT_TRUE(has(R"(object {"ok":false,"error":"invalid message"})"));
  // Asserted after the independent checks, so a missing event still lets their results show.
  ASSERT_TRUE(event);
  EXPECT_EQ(*event,
            "event {\"state\":\"RUNNING\",\"pid\":7,\"message\":\"Minecraft "
            "запущен\xE2\x80\xA8</script>\","
            "\"logPath\":null}");
  // Closing the window in any state but STARTING ends the launcher with code 0.
  ASSERT_TRUE(status);
  EXPECT_EQ(status->kind, platform::ExitStatus::Kind::kExited);
  // Streams the launcher's stderr into the failure message when the exit code differs.
  EXPECT_EQ(status->code, 0) << launcher.stderr_text();
  // Prints the report into the test log, so a failed run can be read without the temporary folder,
  // which the home deletes.
  for (const std::string& line : lines) std::cout << line << "\n";
}

}  // namespace
}  // namespace qm::test

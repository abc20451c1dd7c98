/*
 * Starts the launcher on its real "app" page with kRealPageScript injected, which collects page
 * errors, visits each sidebar page, queries build info through the bridge, checks the Manrope font
 * and closes the window. The test then reads the reported lines, checks each one and requires the
 * launcher to exit with 0.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/launcher_process.h"

namespace qm::test {
namespace {

// Runs in the launcher's own page once the document is parsed: records every error the page
// reports from then on, waits for the first render, opens each page of the sidebar, calls one
// command and closes the window.
constexpr char kRealPageScript[] = R"JS((async function () {
  const report = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const errors = [];
  const originalError = console.error;
  console.error = function (...args) {
    errors.push("console " + args.map(String).join(" "));
    return originalError.apply(console, args);
  };
  window.addEventListener("error", (e) => errors.push("error " + e.message));
  window.addEventListener("unhandledrejection", (e) => errors.push("rejection " + String(e.reason)));
  document.addEventListener("securitypolicyviolation",
    (e) => errors.push("policy " + e.violatedDirective + " " + e.blockedURI));
  const button = () => document.querySelector("footer.launchbar button.job-primary");
  const sleep = () => new Promise((resolve) => setTimeout(resolve, 25));
  // Waits until `get` finds something or the test's patience has run out.
  const until = async (get) => {
    for (const end = performance.now() + PATIENCE_MS; !get() && performance.now() < end;) await sleep();
  };
  await until(button);
  report("rendered " + (button() ? button().textContent : "nothing"));
  // Each page of the sidebar, in the real window: the title bar names it and its content shows.
  const pages = [["Главная", ".world-home"], ["Новости", ".server-feed"], ["Профиль", ".companion-guest"],
                 ["О сервере", ".about-page"], ["Главная", ".world-home"]];
  const shown = [];
  for (const [label, content] of pages) {
    const nav = [...document.querySelectorAll("nav button")].find((b) => b.textContent === label);
    if (!nav) { shown.push(label + ":missing"); continue; }
    nav.click();
    await until(() => document.querySelector(content));
    const title = document.querySelector(".companion-breadcrumb strong");
    shown.push(label + ":" + (document.querySelector(content) && title && title.textContent === label ? "ok" : "wrong"));
  }
  report("pages " + shown.join(","));
  try { report("build " + JSON.stringify(await window.__QM_HOST__.invoke("launcher_build_info"))); }
  catch (e) { report("build failed " + e); }
  await document.fonts.ready;
  report("manrope " + document.fonts.check('16px "Manrope"', "Вход"));
  report("errors " + JSON.stringify(errors));
  window.__QM_HOST__.window.close();
})();
)JS";

TEST(RealPage, LoadsInTheWebViewAndAnswersThroughTheBridgeWithoutErrors) {
  LauncherHome home("real-page");
  home.page = "app";
  home.configure(kRealPageScript);
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  ASSERT_GT(launcher.pid, 0);

  // "errors " is the script's last report before it closes the window, so once it arrives every
  // other line has been written.
  std::optional<std::string> errors = home.wait_for("errors ");
  std::optional<platform::ExitStatus> status = launcher.wait();
  if (!status) launcher.kill();
  std::vector<std::string> lines = home.report();
  // Prints every reported line so that a failing expectation shows what the page did.
  for (const std::string& line : lines) std::cout << line << "\n";
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // Signed out at start: the launch bar offers the sign-in.
  EXPECT_TRUE(has("rendered Войти"));
  // Each visited label must show its content and be named in the breadcrumb; the last entry checks
  // going back to Главная.
  EXPECT_TRUE(has("pages Главная:ok,Новости:ok,Профиль:ok,О сервере:ok,Главная:ok"));
  // The build info object exactly as launcher_build_info returns it through the bridge in this
  // test configuration.
  EXPECT_TRUE(has(
      R"(build {"version":"0.1.23","buildId":"test","api":"http://127.0.0.1:9","gameTls":"127.0.0.1:25565"})"));
  EXPECT_TRUE(has("manrope true"));
  ASSERT_TRUE(errors);
  // Any console error, uncaught error, unhandled rejection or policy violation after parsing would
  // appear in this array.
  EXPECT_EQ(*errors, "errors []");
  // The status is checked last, after the page's lines, so a hung launcher that was killed still
  // shows what the page reported.
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0) << launcher.stderr_text();
}

}  // namespace
}  // namespace qm::test

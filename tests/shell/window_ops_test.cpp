/*
 * Checks that the launcher window opens at 1280x800 and that the page can maximise and restore it
 * through the bridge. Maximising needs a window manager, so WindowManager runs openbox for the
 * test's lifetime. The test first polls the root window until a manager has announced itself, and
 * only then starts the launcher.
 */
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/spawn.h"
#include "tests/support/launcher_process.h"
#include "tests/support/run_process.h"
#include "tests/support/wait.h"

namespace qm::test {
namespace {

// Maximise and iconify need a window manager; openbox stands in for the desktop's. Its output goes
// to a file of the test's home, shown when it never announces itself.
class WindowManager {
 public:
  // Whether a window manager has announced itself on the display's root window.
  static bool announced() {
    // Runs xprop on the root window with this process's environment, keeping its output and
    // dropping its errors; a run that fails counts as not announced.
    platform::SpawnRequest request;
    request.program = "/usr/bin/xprop";
    request.argv = {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"};
    request.env = platform::process_environment().entries();
    request.out = platform::Stdio::pipe();
    request.err = platform::Stdio::null();
    auto finished = run_to_end(request);
    // xprop prints a window id only once a manager has set this property.
    return finished && finished->out.find("window id") != std::string::npos;
  }

  // openbox writes both its standard output and its errors to openbox.log in the test's home,
  // which state() reads back.
  explicit WindowManager(const LauncherHome& home)
      : process_(start_process({"/usr/bin/openbox", "--sm-disable"},
                               platform::process_environment().entries(), home.root / "openbox.log",
                               home.root / "openbox.log")) {}
  ~WindowManager() { process_.end(); }

  // Whether openbox started and still runs, and what it wrote.
  std::string state() {
    if (process_.pid == -1) return "openbox did not start";
    // A zero wait only polls, so a running openbox is reported without blocking.
    std::optional<platform::ExitStatus> ended = process_.wait(0ms);
    return (ended ? "openbox ended with " + std::to_string(ended->code) : "openbox runs") +
           "; its output:\n" + process_.stdout_text();
  }

 private:
  LauncherProcess process_;
};

constexpr char kWindowOpsScript[] = R"JS((async function () {
  const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const win = window.__QM_HOST__.window;
  const sizes = [];
  // Waits until `condition` holds or the test's patience has run out.
  const until = async (condition) => {
    const end = performance.now() + PATIENCE_MS;
    while (!(await condition()) && performance.now() < end) {
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  };
  await win.onResize((size) => sizes.push(size.width + "x" + size.height));
  await until(() => window.innerWidth === 1280 && window.innerHeight === 800);
  test("size " + window.innerWidth + "x" + window.innerHeight + " maximized " + await win.isMaximized());
  await win.toggleMaximize();
  await until(async () => (await win.isMaximized()) && sizes.length > 0 && window.innerWidth > 1280);
  test("maximized " + await win.isMaximized() + " resized " + (sizes.length > 0) +
       " wider " + (window.innerWidth > 1280));
  await win.toggleMaximize();
  await until(async () => !(await win.isMaximized()) && window.innerWidth === 1280 &&
                          window.innerHeight === 800);
  test("restored " + !(await win.isMaximized()) + " " + window.innerWidth + "x" + window.innerHeight);
  win.close();
})();
)JS";

TEST(WindowOperations, TheWindowOpensAtItsSizeAndMaximisesAndRestoresFromThePage) {
  LauncherHome home("window-ops");
  WindowManager window_manager(home);
  // Polls every 50 ms for up to kPatience; on failure the message tells whether openbox started or
  // ended, and what it logged.
  ASSERT_TRUE(wait_until(&WindowManager::announced, kPatience, 50ms)) << window_manager.state();
  home.configure(kWindowOpsScript);
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  std::optional<platform::ExitStatus> status = launcher.wait();
  if (!status) launcher.kill();
  std::vector<std::string> lines = home.report();
  // The script's three lines in order: the size at start, the maximised state after a resize event
  // that made the window wider than 1280, and the restored size. A condition that never held
  // within the patience still yields its line, with values that make this comparison fail.
  EXPECT_EQ(lines, (std::vector<std::string>{"size 1280x800 maximized false",
                                             "maximized true resized true wider true",
                                             "restored true 1280x800"}));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace qm::test

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "launcher_process.h"
#include "platform/environment.h"
#include "platform/spawn.h"

namespace qm::shell_test {
namespace {

// Maximise and iconify need a window manager; openbox stands in for the desktop's.
class WindowManager {
 public:
  WindowManager() {
    platform::SpawnRequest request;
    request.program = "/usr/bin/openbox";
    request.argv = {"openbox", "--sm-disable"};
    request.env = platform::process_environment().entries();
    request.out = platform::Stdio::null();
    request.err = platform::Stdio::null();
    if (auto spawned = platform::spawn(request)) process_ = std::move(*spawned);
  }
  ~WindowManager() {
    if (process_.process_fd.is_open()) {
      (void)platform::kill_process(process_.process_fd.fd());
      (void)platform::reap_process(process_.process_fd.fd());
    }
  }

 private:
  platform::SpawnedProcess process_;
};

constexpr char kScript[] = R"JS((async function () {
  const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const win = window.__QM_HOST__.window;
  const sizes = [];
  await win.onResize((size) => sizes.push(size.width + "x" + size.height));
  await new Promise((resolve) => setTimeout(resolve, 500));
  test("size " + window.innerWidth + "x" + window.innerHeight + " maximized " + await win.isMaximized());
  await win.toggleMaximize();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  test("maximized " + await win.isMaximized() + " resized " + (sizes.length > 0) +
       " wider " + (window.innerWidth > 1280));
  await win.toggleMaximize();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  test("restored " + !(await win.isMaximized()) + " " + window.innerWidth + "x" + window.innerHeight);
  win.close();
})();
)JS";

TEST(WindowOperations, TheWindowOpensAtItsSizeAndMaximisesAndRestoresFromThePage) {
  WindowManager window_manager;
  std::this_thread::sleep_for(500ms);
  LauncherHome home("window-ops");
  home.configure(kScript);
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  std::optional<platform::ExitStatus> status = launcher.wait();
  if (!status) launcher.kill();
  std::vector<std::string> lines = home.report();
  EXPECT_EQ(lines, (std::vector<std::string>{"size 1280x800 maximized false",
                                             "maximized true resized true wider true",
                                             "restored true 1280x800"}));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace qm::shell_test

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/spawn.h"
#include "tests/support/launcher_process.h"
#include "tests/support/orphans.h"
#include "tests/support/run_process.h"
#include "tests/support/self_update/fake_update_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using test::read_test_file;

std::vector<std::string> without_data_home(std::vector<std::string> env) {
  std::erase_if(env, [](const std::string& entry) { return entry.starts_with("XDG_DATA_HOME="); });
  return env;
}

// The old launcher, from an install folder of its own, with the real page: the page checks,
// downloads and installs by itself; the helper copy runs the real installer carrying the next
// build, whose page confirms.
TEST(SelfUpdate, ThePageHandsOverAndTheNewVersionConfirms) {
  test::AdoptedOrphans orphans;
  LauncherHome home("self-update");
  test::FakeUpdateBackend backend;
  const std::string installer = read_test_file(QM_TEST_INSTALLER);
  backend.serve_installer("0.1.24", installer);
  backend.publish(backend.manifest("0.1.24", 6, installer));

  const fs::path target = home.root / "opt" / "quelmarin-launcher" / "pelvan-server-launcher";
  fs::create_directories(target.parent_path());
  fs::copy_file(QM_TEST_LAUNCHER, target);
  const Config& c = backend.config();
  // The helper waits for the old launcher's end and the new one's confirmation (its first page,
  // which takes minutes on a loaded machine) as long as the test does, never rolling back sooner.
  const auto patience = std::chrono::milliseconds(kPatience).count();
  std::ofstream(home.root / "config.json")
      << "{\"page\":\"app\",\"backend_base\":\"" << c.backend_base << "\",\"ca_file\":\""
      << c.ca_file << "\",\"release_public_key\":\"" << c.release_public_key
      << "\",\"version\":\"0.1.23\",\"update_parent_wait_ms\":" << patience
      << ",\"update_confirm_wait_ms\":" << patience << "}";

  platform::SpawnRequest request;
  request.program = target.string();
  request.argv = {target.string()};
  request.env = home.environment();
  request.env.push_back("QM_TEST_CONFIG=" + (home.root / "config.json").string());
  request.in = platform::Stdio::null();
  auto old = platform::spawn(request);
  ASSERT_TRUE(old);
  ASSERT_TRUE(platform::wait_for_exit(old->process, kPatience).value_or(false));
  const auto old_status = platform::reap_process(old->process);
  ASSERT_TRUE(old_status);
  EXPECT_EQ(old_status->code, 0);

  const auto helper = orphans.wait_for("helper.exe", kPatience);
  ASSERT_TRUE(helper) << "the helper did not end";
  EXPECT_EQ(*helper, (platform::ExitStatus{platform::ExitStatus::Kind::kExited, 0}));
  // The new version it started runs on; it and its web processes end before their files are read.
  home.end_processes();
  const fs::path updater = home.root / "data" / "QUELMARIN Launcher Updater";
  fs::path job;
  for (const auto& entry : fs::directory_iterator(updater)) {
    if (entry.path().filename().string().starts_with("job-")) job = entry.path();
  }
  ASSERT_FALSE(job.empty());
  // Compared as a whole: a failed comparison of two programs must not print them.
  EXPECT_TRUE(read_test_file(target) == read_test_file(QM_TEST_LAUNCHER_NEXT));
  EXPECT_EQ(read_test_file(job / "ready"), "0.1.24");
  EXPECT_EQ(read_test_file(updater / "receipt.json"), R"({"sequence":6,"version":"0.1.24"})");
  EXPECT_FALSE(fs::exists(job / "failure.txt"));
}

constexpr char kReportBuild[] = R"JS((async function () {
  const report = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  try { report("build " + JSON.stringify(await window.__QM_HOST__.invoke("launcher_build_info"))); }
  catch (e) { report("build failed " + e); }
  window.__QM_HOST__.window.close();
})();
)JS";

// The package installed for this user with no argument, then the launcher started the way the
// desktop starts it: by its entry's command line.
TEST(SelfUpdate, InstalledPackageStartsFromItsDesktopEntry) {
  LauncherHome home("package");
  const std::vector<std::string> env = without_data_home(home.environment());
  platform::SpawnRequest install;
  install.program = "/bin/sh";
  install.argv = {"/bin/sh", QM_TEST_INSTALLER};
  install.env = env;
  install.out = platform::Stdio::pipe();
  install.err = platform::Stdio::pipe();
  auto installed = test::run_to_end(install);
  ASSERT_TRUE(installed);
  ASSERT_EQ(installed->status.code, 0) << installed->err;
  const fs::path user = home.root / "home";
  const fs::path launcher = user / ".local/opt/quelmarin-launcher/pelvan-server-launcher";
  const fs::path entry = user / ".local/share/applications/ru.quelmarin.launcher.desktop";
  const fs::path icon = user / ".local/share/icons/hicolor/32x32/apps/ru.quelmarin.launcher.png";
  for (const fs::path& file : {launcher, entry, icon}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_NE(installed->out.find(file.string()), std::string::npos) << installed->out;
  }
  EXPECT_TRUE(read_test_file(launcher) == read_test_file(QM_TEST_LAUNCHER_NEXT));
  EXPECT_NE(fs::status(launcher).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_FALSE(fs::exists(home.root / "data" / "Quelmarin"));

  std::smatch exec;
  const std::string desktop = read_test_file(entry);
  ASSERT_TRUE(std::regex_search(desktop, exec, std::regex("\nExec=\"([^\"]*)\"\n"))) << desktop;
  EXPECT_EQ(exec[1].str(), launcher.string());

  home.configure(kReportBuild);
  platform::SpawnRequest start;
  start.program = exec[1].str();
  start.argv = {exec[1].str()};
  start.env = env;
  start.env.push_back("QM_TEST_CONFIG=" + (home.root / "config.json").string());
  auto started = test::run_to_end(start);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->status.code, 0);
  const auto line = home.wait_for("build ");
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("\"version\":\"0.1.24\""), std::string::npos) << *line;
}

}  // namespace
}  // namespace qm::test

// The Linux installer as the update helper and the player run it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/environment.h"
#include "platform/spawn.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

#ifdef QM_MISSING_LIBRARY_INSTALLER
namespace qm::self_update {
namespace {

namespace fs = std::filesystem;
using test::read_test_file;
using test::write_test_file;

class Installer : public ::testing::Test {
 protected:
  Installer() : base_(fs::canonical(temp_.path())) { fs::create_directories(base_ / "home"); }

  test::Finished run(const std::string& installer, std::vector<std::string> args) {
    platform::SpawnRequest request;
    request.program = "/bin/sh";
    request.argv = {"/bin/sh", installer};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    for (const std::string& entry : platform::process_environment().entries()) {
      if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_")) request.env.push_back(entry);
    }
    request.env.push_back("HOME=" + (base_ / "home").string());
    request.out = platform::Stdio::pipe();
    request.err = platform::Stdio::pipe();
    return test::run_to_end(request).value();
  }

  std::vector<fs::path> tree(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) files.push_back(entry.path());
    return files;
  }

  test::TempDir temp_;
  fs::path base_;
};

TEST_F(Installer, UpdateReplacesTheLauncherInTheFolderOnly) {
  const fs::path folder = base_ / "opt";
  write_test_file(folder / "pelvan-server-launcher", "old");
  const auto done = run(QM_TEST_INSTALLER, {"/S", "/UPDATE", "/D=" + folder.string()});
  EXPECT_EQ(done.status.code, 0) << done.err;
  EXPECT_EQ(read_test_file(folder / "pelvan-server-launcher"),
            read_test_file(QM_TEST_LAUNCHER_NEXT));
  EXPECT_EQ(tree(folder), std::vector<fs::path>{folder / "pelvan-server-launcher"});
  EXPECT_TRUE(tree(base_ / "home").empty()) << "no desktop entry, icon or data";
}

TEST_F(Installer, AnyOtherArgumentsEndWith2AndChangeNothing) {
  const fs::path folder = base_ / "opt";
  write_test_file(folder / "pelvan-server-launcher", "old");
  const std::string d = "/D=" + folder.string();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"/S"},
                                             {"/S", "/UPDATE"},
                                             {"/S", "/UPDATE", "/D="},
                                             {"/s", "/UPDATE", d},
                                             {"/UPDATE", "/S", d},
                                             {"/S", "/UPDATE", d, "extra"},
                                             {"--help"}}) {
    EXPECT_EQ(run(QM_TEST_INSTALLER, args).status.code, 2) << args.size();
  }
  EXPECT_EQ(read_test_file(folder / "pelvan-server-launcher"), "old");
  EXPECT_TRUE(tree(base_ / "home").empty());
}

TEST_F(Installer, UpdateIntoAMissingFolderFails) {
  const auto done = run(QM_TEST_INSTALLER, {"/S", "/UPDATE", "/D=" + (base_ / "none").string()});
  EXPECT_EQ(done.status.code, 1);
  EXPECT_FALSE(fs::exists(base_ / "none"));
}

// A library the launcher links (ldd finds it missing) or loads while it runs (the loader's cache
// lacks it): either way the installer names it and changes nothing.
TEST_F(Installer, MissingLibraryIsNamedAndNothingIsInstalled) {
  struct Case {
    const char* installer;
    const char* advice;
  };
  for (const Case& c : {Case{QM_MISSING_LIBRARY_INSTALLER, "sudo apt install libqmmissing.so"},
                        Case{QM_LOADED_LIBRARY_INSTALLER, "sudo apt install libqmabsent.so.1"}}) {
    SCOPED_TRACE(c.installer);
    const auto done = run(c.installer, {});
    EXPECT_EQ(done.status.code, 1);
    EXPECT_NE(done.err.find(c.advice), std::string::npos) << done.err;
    EXPECT_TRUE(tree(base_ / "home").empty());
    const fs::path folder = base_ / "opt";
    write_test_file(folder / "pelvan-server-launcher", "old");
    EXPECT_EQ(run(c.installer, {"/S", "/UPDATE", "/D=" + folder.string()}).status.code, 1);
    EXPECT_EQ(read_test_file(folder / "pelvan-server-launcher"), "old");
  }
}

}  // namespace
}  // namespace qm::self_update
#endif

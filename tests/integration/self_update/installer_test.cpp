// The Linux installer as the update helper and the player run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "tests/support/orphans.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#ifdef QM_MISSING_LIBRARY_INSTALLER
namespace qm::self_update {
namespace {

namespace fs = std::filesystem;
using test::read_test_file;
using test::write_test_file;

const std::string kLauncher = "pelvan-server-launcher";
const std::string kEntry = std::string(QM_APP_ID) + ".desktop";
const std::string kIcon = std::string(QM_APP_ID) + ".png";

test::Finished run_program(const std::string& program, const std::vector<std::string>& args) {
  platform::SpawnRequest request;
  request.program = program;
  request.argv = {program};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.env = platform::process_environment().entries();
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  return test::run_to_end(request).value();
}

class Installer : public ::testing::Test {
 protected:
  Installer() : base_(fs::canonical(temp_.path())), home_(base_ / "home") {
    fs::create_directories(home_);
  }

  // The installer under /bin/sh with HOME set to home_ and no XDG variable; `env` is added last.
  platform::SpawnRequest request(const std::string& installer, std::vector<std::string> args,
                                 const std::vector<std::string>& env = {}) {
    platform::SpawnRequest request;
    request.program = "/bin/sh";
    request.argv = {"/bin/sh", installer};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    const auto replaced = [&](const std::string& entry) {
      return std::ranges::any_of(env, [&](const std::string& own) {
        return entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
      });
    };
    for (const std::string& entry : platform::process_environment().entries()) {
      if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_") && !replaced(entry)) {
        request.env.push_back(entry);
      }
    }
    request.env.push_back("HOME=" + home_.string());
    request.env.insert(request.env.end(), env.begin(), env.end());
    request.out = platform::Stdio::pipe();
    request.err = platform::Stdio::pipe();
    return request;
  }

  test::Finished run(const std::string& installer, std::vector<std::string> args) {
    return test::run_to_end(request(installer, std::move(args))).value();
  }

  // Every path below `root` with the bytes of each regular file.
  std::map<fs::path, std::string> snapshot(const fs::path& root) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      files[entry.path()] = entry.is_regular_file() ? read_test_file(entry.path()) : "";
    }
    return files;
  }

  fs::path opt() const { return home_ / ".local/opt/quelmarin-launcher"; }
  fs::path apps() const { return home_ / ".local/share/applications"; }
  fs::path icons() const { return home_ / ".local/share/icons/hicolor/32x32/apps"; }

  std::vector<fs::path> tree(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) files.push_back(entry.path());
    return files;
  }

  test::TempDir temp_;
  fs::path base_;
  fs::path home_;
};

// The desktop entry starts the installed launcher whatever characters the home path holds: GLib
// reads the entry and finds exactly that program, and desktop-file-validate accepts it.
TEST_F(Installer, DesktopEntryStartsTheLauncherWhateverTheHomePath) {
  for (const std::string name :
       {"with space", "dollar$HOME", "back`tick`", "quote\"d", "back\\slash", "per%cent%%"}) {
    SCOPED_TRACE(name);
    home_ = base_ / name;
    fs::create_directories(home_);
    const auto done = run(QM_TEST_INSTALLER, {});
    ASSERT_EQ(done.status.code, 0) << done.err;
    EXPECT_EQ(read_test_file(opt() / kLauncher), read_test_file(QM_TEST_LAUNCHER_NEXT));
    const fs::path entry = apps() / kEntry;
    const auto exec = run_program(QM_DESKTOP_EXEC_PROGRAM, {entry.string()});
    EXPECT_EQ(exec.status.code, 0) << exec.err;
    EXPECT_EQ(exec.out, (opt() / kLauncher).string() + "\n");
    const auto valid = run_program(QM_DESKTOP_FILE_VALIDATE, {entry.string()});
    EXPECT_EQ(valid.status.code, 0) << valid.out << valid.err;
  }
}

// When one of the three files cannot be placed, none is: a first install leaves the home folder as
// it was, a repeated one keeps the earlier files, and one line names what could not be written.
TEST_F(Installer, AFileThatCannotBeWrittenLeavesEverythingAsItWas) {
  enum class Earlier { kNone, kInstall };
  enum class Fault { kFolderAtTheEntry, kReadOnlyApplications };
  for (const Earlier earlier : {Earlier::kNone, Earlier::kInstall}) {
    for (const Fault fault : {Fault::kFolderAtTheEntry, Fault::kReadOnlyApplications}) {
      SCOPED_TRACE(static_cast<int>(earlier) * 10 + static_cast<int>(fault));
      fs::remove_all(home_);
      fs::create_directories(apps());
      if (earlier == Earlier::kInstall) {
        write_test_file(opt() / kLauncher, "old launcher");
        write_test_file(icons() / kIcon, "old icon");
      }
      if (fault == Fault::kFolderAtTheEntry) {
        fs::create_directories(apps() / kEntry / "inside");
      } else {
        if (earlier == Earlier::kInstall) write_test_file(apps() / kEntry, "old entry");
        fs::permissions(apps(), fs::perms::owner_write, fs::perm_options::remove);
        // Whoever may write there anyway (root) cannot see this fault.
        const bool writable = std::ofstream(apps() / "probe").is_open();
        fs::remove(apps() / "probe");
        if (writable) {
          fs::permissions(apps(), fs::perms::owner_write, fs::perm_options::add);
          continue;
        }
      }
      const auto before = snapshot(home_);
      const auto done = run(QM_TEST_INSTALLER, {});
      fs::permissions(apps(), fs::perms::owner_write, fs::perm_options::add);
      EXPECT_EQ(done.status.code, 1);
      EXPECT_EQ(done.err,
                "Не удалось записать " + (apps() / kEntry).string() + ". Ничего не изменено.\n");
      EXPECT_EQ(snapshot(home_), before);
    }
  }
}

// An installer killed while it unpacks leaves its unpack folder beside the target, not in the
// temporary folder; the next run removes it and installs.
TEST_F(Installer, TheNextRunRemovesWhatAKilledRunUnpacked) {
  const fs::path folder = base_ / "opt";
  struct Road {
    std::vector<std::string> args;
    fs::path parent;  // where the unpack folder goes
    fs::path launcher;
  };
  for (const Road& road :
       {Road{{}, home_ / ".local/opt", opt() / kLauncher},
        Road{{"/S", "/UPDATE", "/D=" + folder.string()}, folder, folder / kLauncher}}) {
    SCOPED_TRACE(road.parent);
    fs::create_directories(folder);
    fs::create_directories(base_ / "tmp");
    // A gzip that passes the first 64 KiB on and then waits at a gate nobody opens.
    const fs::path gate = base_ / "gate";
    write_test_file(base_ / "bin/gzip", "#!/bin/sh\n/bin/gzip \"$@\" | { head -c 65536; mkfifo '" +
                                            gate.string() + "'; : > '" + gate.string() +
                                            ".reached'; read -r _ < '" + gate.string() + "'; }\n");
    fs::permissions(base_ / "bin/gzip", fs::perms::owner_all);
    const std::string path = platform::process_environment().get("PATH").value_or("/usr/bin:/bin");
    test::AdoptedOrphans orphans;
    auto killed = platform::spawn(request(QM_TEST_INSTALLER, road.args,
                                          {"PATH=" + (base_ / "bin").string() + ":" + path,
                                           "TMPDIR=" + (base_ / "tmp").string()}))
                      .value();
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(gate.string() + ".reached"); }));
    ASSERT_TRUE(platform::kill_process(killed.process));
    ASSERT_TRUE(platform::reap_process(killed.process));
    std::ofstream(gate).close();  // the orphaned gzip and tar reach the end of their input
    // Every process of the killed run, not only tar, has ended before the next run starts.
    ASSERT_TRUE(orphans.wait_for_all(test::kPatience));
    fs::remove(gate);
    fs::remove(gate.string() + ".reached");

    const auto unpack_folders = [&] {
      std::vector<fs::path> found;
      if (!fs::exists(road.parent)) return found;
      for (const auto& entry : fs::directory_iterator(road.parent)) {
        if (entry.path().filename().string().starts_with(".quelmarin-setup")) {
          found.push_back(entry.path());
        }
      }
      return found;
    };
    EXPECT_EQ(unpack_folders().size(), 1u);
    EXPECT_TRUE(tree(base_ / "tmp").empty());

    const auto done = run(QM_TEST_INSTALLER, road.args);
    EXPECT_EQ(done.status.code, 0) << done.err;
    EXPECT_EQ(read_test_file(road.launcher), read_test_file(QM_TEST_LAUNCHER_NEXT));
    EXPECT_TRUE(unpack_folders().empty());
  }
}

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

#ifdef QM_SHIPPED_INSTALLER
// The shipped installer's launcher is stripped, still starts and answers as the build does, and
// an address in it resolves to its function and source line through the debug file kept beside
// the build.
TEST_F(Installer, TheShippedLauncherRunsStrippedAndResolvesThroughItsDebugFile) {
  const auto done = run(QM_SHIPPED_INSTALLER, {});
  ASSERT_EQ(done.status.code, 0) << done.err;
  const std::string installed = (opt() / kLauncher).string();
  const auto info = run_program(installed, {"--quelmarin-build-info"});
  EXPECT_EQ(info.status.code, 0) << info.err;
  EXPECT_EQ(info.out, run_program(QM_SHIPPED_LAUNCHER, {"--quelmarin-build-info"}).out);
  EXPECT_LT(fs::file_size(installed), fs::file_size(QM_SHIPPED_LAUNCHER) / 4);

  const std::string symbols = run_program(QM_NM, {QM_SHIPPED_DEBUG_FILE}).out;
  const auto at = symbols.find(" T main\n");
  ASSERT_NE(at, std::string::npos);
  const std::string address = "0x" + symbols.substr(symbols.rfind('\n', at) + 1, 16);
  const std::string debug_folder = fs::path(QM_SHIPPED_DEBUG_FILE).parent_path().string();
  const auto line = run_program(
      QM_EU_ADDR2LINE, {"-f", "--debuginfo-path=" + debug_folder, "-e", installed, address});
  EXPECT_EQ(line.status.code, 0) << line.err;
  EXPECT_TRUE(line.out.starts_with("main\n")) << line.out;
  EXPECT_NE(line.out.find("src/main/main.cpp:"), std::string::npos) << line.out;
}

// No path of the folders the launcher was built in is inside it or its debug file: two builds of
// one commit in different folders must pack the same installer.
TEST_F(Installer, TheShippedLauncherHoldsNoPathOfTheFoldersItWasBuiltIn) {
  const std::vector<std::string> files = {QM_SHIPPED_LAUNCHER, QM_SHIPPED_STRIPPED,
                                          QM_SHIPPED_DEBUG_FILE};
  for (const std::string& file : files) {
    const std::string bytes = read_test_file(file);
    for (const std::string folder : {QM_SOURCE_FOLDER, QM_BUILD_FOLDER}) {
      const auto at = std::search(bytes.begin(), bytes.end(),
                                  std::boyer_moore_horspool_searcher(folder.begin(), folder.end()));
      if (at == bytes.end()) continue;
      const auto end = std::find(at, bytes.end(), '\0');
      ADD_FAILURE() << file << " holds " << folder << " at byte " << (at - bytes.begin()) << ": "
                    << std::string(at, std::min(end, at + 120));
    }
  }
}
#endif

}  // namespace
}  // namespace qm::self_update
#endif

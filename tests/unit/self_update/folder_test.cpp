/*
 * Exercises the updater's folder helpers against a throwaway data home: finding and remaking the
 * updater folder, refusing symbolic links anywhere along a path, replacing state files through a
 * sibling, hashing installers up to a size bound, and the receipt and job text formats. Each test
 * gets a fresh fixture whose environment map points XDG_DATA_HOME at a new temporary folder. The
 * updater folder only exists once updater_dir has run, so each test calls updater() before
 * creating anything inside it. Failures are compared with the message constants, not with free
 * text.
 */
#include "self_update/folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/environment.h"
#include "self_update/messages.h"
#include "tests/support/temp_dir.h"

namespace qm::self_update {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using test::read_test_file;
using test::write_test_file;

// Fixture whose updater folder lives under <canonical temp>/share; temp_ is declared first, so the
// temporary folder exists before base_ is computed from it.
class UpdaterFolder : public ::testing::Test {
 protected:
  // The temporary path is made canonical because the link checks refuse any symbolic link on the
  // way, and a linked temporary location would make every call fail.
  UpdaterFolder() : base_(fs::canonical(temp_.path()) / "share") {
    env_.set("XDG_DATA_HOME", base_.string());
  }

  // Calls updater_dir on the fixture's environment, which creates the folder when it is missing,
  // and unwraps the result.
  fs::path updater() { return updater_dir(env_).value(); }

  test::TempDir temp_;
  fs::path base_;
  platform::MapEnvironment env_;
};

// The folder sits directly in the data home, is private to its owner (all bits, masked to the
// permission bits, equal owner_all) and is made again at the same path after being deleted.
TEST_F(UpdaterFolder, SitsBesideTheDataRootAndIsMadeAgain) {
  const fs::path dir = updater();
  EXPECT_EQ(dir, base_ / "QUELMARIN Launcher Updater");
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove_all(dir);
  EXPECT_EQ(updater(), dir);
  EXPECT_TRUE(fs::is_directory(dir));
}

// A link to a directory in the middle of a path and a dangling link at its end are both refused,
// while components that do not exist yet pass, so a path can be checked before its files are made.
TEST_F(UpdaterFolder, LinksOnTheWayAreRefused) {
  const fs::path dir = updater();
  fs::create_directory(dir / "job-real");
  fs::create_directory_symlink(dir / "job-real", dir / "job-link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_EQ(ensure_no_reparse_points(dir / "job-link" / "job.json").error(), msg::kUnsafePath);
  EXPECT_EQ(ensure_no_reparse_points(dir / "dangling").error(), msg::kUnsafePath);
  EXPECT_TRUE(ensure_no_reparse_points(dir / "job-real" / "missing" / "deeper"));

  // Links above the folder count too: a data home reached through a link, or an updater folder
  // that is itself a link, makes updater_dir fail.
  fs::create_directory_symlink(base_, temp_ / "linked-share");
  env_.set("XDG_DATA_HOME", (temp_ / "linked-share").string());
  EXPECT_EQ(updater_dir(env_).error(), msg::kUnsafePath);
  fs::remove_all(dir);
  fs::create_directory(temp_ / "elsewhere");
  fs::create_directory_symlink(temp_ / "elsewhere", dir);
  env_.set("XDG_DATA_HOME", base_.string());
  EXPECT_EQ(updater_dir(env_).error(), msg::kUnsafePath);
}

// The sibling is the target with its extension replaced by .next, or with .next added when there
// is none, as receipt.json and ready show; after a successful write it is gone.
TEST_F(UpdaterFolder, StateFilesAreReplacedThroughTheirNextSibling) {
  const fs::path dir = updater();
  const fs::path receipt = dir / "receipt.json";
  ASSERT_TRUE(write_update_file(receipt, "one"));
  ASSERT_TRUE(write_update_file(receipt, "two"));
  EXPECT_EQ(read_test_file(receipt), "two");
  EXPECT_FALSE(fs::exists(dir / "receipt.next"));

  // A plain leftover of an interrupted write no longer blocks the file.
  write_test_file(dir / "receipt.next", "half");
  ASSERT_TRUE(write_update_file(receipt, "three"));
  EXPECT_EQ(read_test_file(receipt), "three");
  write_test_file(dir / "ready.next", "");
  ASSERT_TRUE(write_update_file(dir / "ready", "0.1.24"));
  EXPECT_EQ(read_test_file(dir / "ready"), "0.1.24");

  // A sibling that is a link is never followed nor removed.
  write_test_file(temp_ / "outside", "keep");
  fs::create_symlink(temp_ / "outside", dir / "receipt.next");
  EXPECT_EQ(write_update_file(receipt, "four").error(), msg::kUnsafePath);
  EXPECT_EQ(read_test_file(temp_ / "outside"), "keep");
  // Removing the link leaves the outside file alone and clears the way for the hard-link case.
  fs::remove(dir / "receipt.next");
  // A hard-linked leftover may be someone else's name for a file: it stays and the write fails.
  fs::create_hard_link(temp_ / "outside", dir / "receipt.next");
  EXPECT_EQ(write_update_file(receipt, "four").error(), msg::kCannotCreateFile);
  EXPECT_EQ(read_test_file(temp_ / "outside"), "keep");
  // The failed write leaves the previous receipt contents in place.
  EXPECT_EQ(read_test_file(receipt), "three");
  fs::remove(dir / "receipt.next");

  // A target that is itself a link is refused the same way as a linked sibling.
  fs::create_symlink(temp_ / "outside", dir / "target-link");
  EXPECT_EQ(write_update_file(dir / "target-link", "x").error(), msg::kUnsafePath);
}

// Results carry the byte count and the lowercase hex digest; the expected digest for the empty
// file is the SHA-256 of zero bytes.
TEST_F(UpdaterFolder, HashingIsBoundedTo512MiB) {
  const fs::path dir = updater();
  write_test_file(dir / "empty", "");
  const auto empty = sha256_file(dir / "empty").value();
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(empty.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  const fs::path sparse = dir / "sparse";
  write_test_file(sparse, "");
  // resize_file makes a sparse file, so exactly 512 MiB (536870912 = 512 × 1048576 bytes) can be
  // hashed without first writing that much data; one byte more is refused as too large.
  fs::resize_file(sparse, 536870912);
  EXPECT_EQ(sha256_file(sparse).value().size, 536870912u);
  fs::resize_file(sparse, 536870913);
  EXPECT_EQ(sha256_file(sparse).error(), msg::kInstallerTooLarge);

  // A missing file reports the same open error as a folder does below.
  EXPECT_EQ(sha256_file(dir / "missing").error(), msg::kCannotOpenInstaller);
  // Only a regular file is opened: a folder, or a FIFO that would stall the read, is refused.
  fs::create_directory(dir / "folder");
  EXPECT_EQ(sha256_file(dir / "folder").error(), msg::kCannotOpenInstaller);
}

TEST_F(UpdaterFolder, ReceiptTable) {
  const fs::path dir = updater();
  // A missing receipt is not an error: it reads as sequence 0 with an empty version.
  EXPECT_EQ(read_receipt(dir).value(), (Receipt{0, ""}));
  struct Case {
    std::string text;
    std::optional<Receipt> expected;  // empty: damaged
  };
  // Both the object form and the two-element array form are accepted; empty text, unknown or
  // repeated keys, text after the value and a negative sequence all count as damaged.
  const std::vector<Case> cases = {
      {R"({"sequence":6,"version":"0.1.24"})", Receipt{6, "0.1.24"}},
      {R"([6,"0.1.24"])", Receipt{6, "0.1.24"}},
      {"", std::nullopt},
      {R"({"sequence":6,"version":"0.1.24","x":1})", std::nullopt},
      {R"({"sequence":6,"version":"0.1.24","version":"0.1.25"})", std::nullopt},
      {R"({"sequence":6,"version":"0.1.24"} x)", std::nullopt},
      {R"({"sequence":-1,"version":"0.1.24"})", std::nullopt},
  };
  for (const Case& c : cases) {
    write_test_file(dir / "receipt.json", c.text);
    const auto read = read_receipt(dir);
    if (c.expected) {
      EXPECT_EQ(read.value(), *c.expected) << c.text;
    } else {
      EXPECT_EQ(read.error(), msg::kReceiptDamaged) << c.text;
    }
  }
  // Writing uses the object form, with sequence before version.
  EXPECT_EQ(serialize_receipt({6, "0.1.24"}), R"({"sequence":6,"version":"0.1.24"})");
  fs::remove(dir / "receipt.json");
  // A folder in the receipt's place is a read failure, kept apart from damaged contents.
  fs::create_directory(dir / "receipt.json");
  EXPECT_EQ(read_receipt(dir).error(), msg::kCannotReadReceipt);
}

// A job serializes its top-level keys in a fixed order, envelope, target, parent, original_hash,
// while the manifest's own keys come out sorted (b then a becomes a then b).
TEST_F(UpdaterFolder, JobRoundTripKeepsItsKeyOrder) {
  Job job;
  job.envelope.manifest = {{"b", 1}, {"a", "x"}};
  job.envelope.signature = "ab";
  job.target = "/home/p/.local/opt/quelmarin-launcher/pelvan-server-launcher";
  // 4294967295 is the largest unsigned 32-bit value; it must survive the round trip, while
  // 4294967296 below is refused.
  job.parent = 4294967295u;
  job.original_hash = std::string(64, 'c');
  const std::string text = serialize_job(job).value();
  EXPECT_EQ(text, R"({"envelope":{"manifest":{"a":"x","b":1},"signature":"ab"},)"
                  R"("target":"/home/p/.local/opt/quelmarin-launcher/pelvan-server-launcher",)"
                  R"("parent":4294967295,"original_hash":")" +
                      std::string(64, 'c') + "\"}");
  const Job read = parse_job(text).value();
  EXPECT_EQ(read.target, job.target);
  EXPECT_EQ(read.parent, job.parent);
  EXPECT_EQ(read.envelope.manifest, job.envelope.manifest);
  // The array form is accepted, and a repeated key inside the manifest does not fail the parse,
  // unlike a repeated top-level key below.
  EXPECT_TRUE(parse_job(R"([[{"a":1,"a":2},"s"],"/t",1,"h"])"));
  EXPECT_FALSE(
      parse_job(R"({"envelope":[{},"s"],"target":"/t","parent":4294967296,"original_hash":"h"})"));
  // A target that is a number rather than a string fails the parse.
  EXPECT_FALSE(parse_job(R"({"envelope":[{},"s"],"target":5,"parent":1,"original_hash":"h"})"));
  EXPECT_FALSE(parse_job(
      R"({"envelope":[{},"s"],"target":"/t","target":"/u","parent":1,"original_hash":"h"})"));
}

}  // namespace
}  // namespace qm::self_update

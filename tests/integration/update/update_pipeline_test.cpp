/*
 * Drives run_update end to end against a fake release backend and a temporary data root, checking
 * the game tree, the state files under .quelmarin and the published status after each run. The
 * UpdatePipeline fixture keeps one root, backend, sleeper and status handle per test, so a later
 * run in a test sees what earlier runs installed and what was last published. Most tests install a
 * first release, then publish a second or a malformed one and compare the tree, the receipt text
 * and the backend's object request count before and after. "Nothing fetched" is proven only
 * through the fake server's request log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update/fake_release_backend.h"
#include "tests/support/update/switch_release.h"
#include "update/base/messages.h"
#include "update/journal.h"
#include "update/optional_mods/mods.h"
#include "update/pipeline.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using test::ReleaseFile;
using test::tree_of;

// The first release: the third field marks player.toml as a seed, versions/gone.json is dropped by
// the second release, and Foo.jar is renamed there in case only.
const std::vector<ReleaseFile> kReleaseV1 = {
    {"launch.json", R"({"v":1})"},
    {"libraries/kept.jar", "kept library"},
    {"libraries/replaced.jar", "old library"},
    {"instances/alpha/mods/Foo.jar", "mod foo"},
    {"versions/gone.json", "obsolete"},
    {"instances/alpha/config/player.toml", "seed v1", "seed"},
};

// shared-a.jar and shared-b.jar hold the same bytes, so the switch must fetch their object once;
// player.toml is a seed that already exists after the first release, while new.toml is a seed that
// does not.
const std::vector<ReleaseFile> kReleaseV2 = {
    {"launch.json", R"({"v":2})"},
    {"libraries/kept.jar", "kept library"},
    {"libraries/replaced.jar", "new library"},
    {"instances/alpha/mods/foo.jar", "mod foo"},  // the same jar, renamed in case only
    {"libraries/shared-a.jar", "shared bytes"},
    {"versions/shared-b.jar", "shared bytes"},
    {"assets/objects/ab/ab" + std::string(38, '0'), "asset"},
    {"instances/alpha/config/player.toml", "seed v2", "seed"},
    {"instances/alpha/config/new.toml", "new seed", "seed"},
};

// The game files after a switch from the first release to the second: the player's seed stays.
std::map<std::string, std::string> switched_to_v2() {
  // Starts from the second release's files and keeps player.toml at its first-release text,
  // because an existing seed is left as the player has it.
  auto tree = tree_of(kReleaseV2);
  tree["instances/alpha/config/player.toml"] = "seed v1";
  return tree;
}

class UpdatePipeline : public ::testing::Test {
 protected:
  // full_check defaults to true; passing false runs the lighter check, and several tests run both
  // to show each mode reaches the same result.
  Result<std::unique_ptr<AssetCache>> run(bool full_check = true) {
    return run_update(root_.path(), backend_.channel(), status_, full_check,
                      {.config = backend_.config(), .sleeper = sleeper_});
  }
  // All updater state (journal, receipt, staging, downloads, asset index, parked mods) lives under
  // .quelmarin in the data root.
  fs::path state(const std::string& name) const { return root_ / (".quelmarin/" + name); }
  // Counts every request the fake server logged for one path, across all runs so far in the test.
  std::size_t requests_for(const std::string& path) {
    return backend_.server().requests_to(path).size();
  }

  test::TempDir root_;
  test::FakeReleaseBackend backend_;
  test::RecordingSleeper sleeper_;
  UpdateStatusHandle status_;
};

TEST_F(UpdatePipeline, InstallsThenSwitchesAndLeavesNothingBehind) {
  backend_.publish(kReleaseV1, 1, "alpha-1");
  auto first = run();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(test::game_tree(root_.path()), tree_of(kReleaseV1));
  EXPECT_EQ((*first)->version, "alpha-1");

  test::write_test_file(root_ / "instances/alpha/config/player.toml", "player's own");
  backend_.publish(kReleaseV2, 2, "alpha-2");
  // Taken before the switch, so the later check proves the switch actually fetched new objects.
  const std::size_t before = backend_.object_requests().size();
  auto second = run();
  ASSERT_TRUE(second) << second.error();

  auto expected = tree_of(kReleaseV2);
  expected["instances/alpha/config/player.toml"] = "player's own";  // a seed never overwrites
  EXPECT_EQ(test::game_tree(root_.path()), expected);  // no Foo.jar beside foo.jar, no gone.json
  EXPECT_FALSE(fs::exists(state("journal.json")));
  EXPECT_FALSE(fs::exists(state("staging")));
  // The downloads folder must remain but hold no leftover parts once the switch is done.
  EXPECT_TRUE(fs::is_empty(state("downloads")));
  EXPECT_TRUE(fs::exists(state("receipt.json")));
  // The two files with identical bytes share one object path, fetched once in this run; the first
  // release had no such content, so the total is 1.
  EXPECT_EQ(requests_for(backend_.object_path("shared bytes")), 1u);
  // The new name is missing on a case-sensitive file system, so it is fetched again.
  EXPECT_EQ(requests_for(backend_.object_path("mod foo")), 2u);
  // Compared against the count taken before the switch, so at least one object of the second
  // release had to come from the server.
  EXPECT_GT(backend_.object_requests().size(), before);

  // A link count of 1 means the seed is an independent copy, so editing it later cannot alter any
  // other file.
  struct stat seed {};
  ASSERT_EQ(::stat((root_ / "instances/alpha/config/new.toml").c_str(), &seed), 0);
  EXPECT_EQ(seed.st_nlink, 1u);  // copied, not linked to its download part
  const UpdateStatus status = status_.get();
  EXPECT_EQ(status.phase, UpdatePhase::kReady);
  EXPECT_EQ(status.message, messages::kReady);
  EXPECT_EQ(status.version, "alpha-2");
  // total_files is the second release's entry count, 9, including both seeds.
  EXPECT_EQ(status.total_files, kReleaseV2.size());

  // The launch's gate accepts what the run proved, through link, rename and part removal.
  EXPECT_TRUE(check_verified_file(**second, root_.path(), "libraries/replaced.jar",
                                  test::sha256_of("new library")));
  // Overwrites the verified file after the run; passing no expected digest makes
  // check_verified_file compare against what the run recorded, which must now fail.
  test::write_test_file(root_ / "libraries/replaced.jar", "tampered!!!");
  EXPECT_EQ(
      check_verified_file(**second, root_.path(), "libraries/replaced.jar", std::nullopt).error(),
      messages::changed_after_check("libraries/replaced.jar"));

  // A second run of the same release downloads nothing and still passes every phase.
  test::write_test_file(root_ / "libraries/replaced.jar", "new library");
  // Restoring the exact bytes first lets the light run (full_check false) find nothing changed, so
  // no new object request may follow.
  const std::size_t settled = backend_.object_requests().size();
  ASSERT_TRUE(run(false));
  EXPECT_EQ(backend_.object_requests().size(), settled);
  EXPECT_EQ(status_.get().changed_files, 0u);
  EXPECT_EQ(status_.get().total_bytes, 0u);
  // On mismatch the asset index file is printed, since the cached count is read from that index.
  EXPECT_EQ(status_.get().cached_files, 1u) << test::read_test_file(state("asset-index-v1.json"));
}

// A runtime file that lost its execute bits but still holds the release's bytes is not fetched
// again; the run must make it a program once more, or READY would be followed by a launch that
// cannot start Java.
TEST_F(UpdatePipeline, EveryRunLeavesTheJavaRuntimeExecutable) {
  // Two runtime files that need execute bits and one plain file that must not get them.
  const std::vector<ReleaseFile> release = {
      {"launch.json", "{}"},
      {"runtime/java-21/bin/java", "java"},
      {"runtime/java-21/lib/jspawnhelper", "helper"},
  };
  backend_.publish(release, 1, "alpha-1");
  ASSERT_TRUE(run());
  EXPECT_EQ(test::runtime_files_not_executable(root_.path()), std::vector<std::string>{});
  const std::size_t before = backend_.object_requests().size();
  // Each mode strips the execute bits again before its run, so both the light and the full check
  // are shown to restore them.
  for (bool full_check : {false, true}) {
    for (const char* file : {"runtime/java-21/bin/java", "runtime/java-21/lib/jspawnhelper"}) {
      // Leaves only owner read and write, dropping every execute bit while the bytes still match
      // the release.
      fs::permissions(root_ / file, fs::perms::owner_read | fs::perms::owner_write);
    }
    ASSERT_TRUE(run(full_check));
    EXPECT_EQ(test::runtime_files_not_executable(root_.path()), std::vector<std::string>{});
  }
  // No run may refetch the runtime files: their content still matches, only their mode was
  // repaired.
  EXPECT_EQ(backend_.object_requests().size(), before);
  // The restore touches only runtime files; launch.json must stay without owner execute.
  EXPECT_EQ(fs::status(root_ / "launch.json").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

// Each case publishes a forged or malformed release on top of an installed one and expects a fixed
// error, with the tree, receipt and journal untouched and the phase set to failed. The cases run
// in order over the same backend, so each one replaces what the previous case published.
TEST_F(UpdatePipeline, AttacksAreRefusedAndChangeNothing) {
  backend_.publish(kReleaseV1, 5, "alpha-5");
  ASSERT_TRUE(run());
  const auto installed_tree = test::game_tree(root_.path());
  const std::string installed_receipt = test::read_test_file(state("receipt.json"));
  const std::string origin = backend_.origin();

  // Signs with the backend's own key, so only the manifest content makes these cases fail.
  const auto signed_manifest = [&](nlohmann::json manifest) {
    return test::sign_envelope(manifest, backend_.signer());
  };
  // Defaults to sequence 6, one above the installed 5, so these cases are not refused as a
  // rollback first.
  const auto manifest_with = [&](std::vector<ReleaseFile> files, std::uint64_t sequence = 6) {
    return test::make_manifest(origin, files, sequence, "alpha-6");
  };
  auto with_file = [](ReleaseFile file) {
    auto files = kReleaseV2;
    files.push_back(std::move(file));
    return files;
  };
  test::TestSigner stranger;
  const test::TempDir outside("outside");

  struct Attack {
    const char* name;
    std::function<void()> arrange;
    std::string expected;
  };
  // 64 KiB, large enough that the flipped byte at offset 100 lies inside the body.
  const std::string big = std::string(64 * 1024, 'x');
  const Attack attacks[] = {
      {"bad signature",
       [&] {
         std::string text = signed_manifest(manifest_with(kReleaseV2));
         // The envelope text ends with the signature's closing quote and brace, so the third
         // character from the end is the signature's last character; swapping it between 'a' and
         // 'b' always changes it.
         text[text.size() - 3] = text[text.size() - 3] == 'a' ? 'b' : 'a';
         backend_.publish_text(text);
       },
       std::string(messages::kSignatureInvalid)},
      {"other key",
       [&] { backend_.publish_text(test::sign_envelope(manifest_with(kReleaseV2), stranger)); },
       std::string(messages::kSignatureInvalid)},
      {"lower sequence", [&] { backend_.publish(kReleaseV2, 4, "alpha-4"); },
       std::string(messages::kRollbackRefused)},
      {"same sequence, other content", [&] { backend_.publish(kReleaseV2, 5, "alpha-5"); },
       std::string(messages::kRollbackRefused)},
      {"path outside the allow-list",
       [&] {
         // saves/ is outside the paths a release may write, even with a valid signature and
         // sequence.
         backend_.publish_text(signed_manifest(manifest_with(with_file({"saves/x.dat", "x"}))));
       },
       std::string(messages::kNotAllowedEntry)},
      {"dot-dot",
       [&] {
         backend_.publish_text(
             signed_manifest(manifest_with(with_file({"libraries/../../etc/x", "x"}))));
       },
       std::string(messages::kNotAllowedEntry)},
      {"symlinked prefix",
       [&] {
         // versions/../versions2/x resolves to versions2/x, a symlink into a folder outside the
         // root, so it must be refused even though it names an existing link.
         fs::create_directory_symlink(outside.path(), root_ / "versions2");
         backend_.publish_text(
             signed_manifest(manifest_with(with_file({"versions/../versions2/x", "x"}))));
       },
       std::string(messages::kNotAllowedEntry)},
      {"object bytes differ from the digest",
       [&] {
         backend_.publish(with_file({"libraries/flipped.jar", big}), 6, "alpha-6");
         // Serves the right length with one byte flipped, so only the digest check can catch it.
         backend_.server().route("GET", backend_.object_path(big), [&](const auto& request) {
           auto reply = test::range_reply(request, backend_.object(big));
           reply.flip_byte = 100;
           return reply;
         });
       },
       std::string(messages::kDownloadHashMismatch)},
      {"object longer than declared",
       [&] {
         // Small enough that the body and the excess arrive in one read.
         backend_.publish(with_file({"libraries/long.jar", "long jar"}), 6, "alpha-6");
         backend_.server().route("GET", backend_.object_path("long jar"), [&](const auto& request) {
           auto reply = test::range_reply(request, backend_.object("long jar"));
           // Framing by closing the connection lets the server send 4 bytes beyond the declared
           // size, which the download must reject as too long.
           reply.framing = test::Framing::kClose;
           reply.extra_bytes = "more";
           reply.close = true;
           return reply;
         });
       },
       messages::download_gave_up(messages::kTooLong)},
      {"manifest over 16 MiB",
       [&] {
         // Only the announced Content-Length is large: 16777217 is one byte over 16 MiB
         // (16777216), so the run must refuse from the header alone.
         backend_.server().route("GET", test::FakeReleaseBackend::manifest_path(), [](const auto&) {
           test::Reply reply = test::json_reply(200, "{}");
           reply.announced_length = 16777217;
           reply.close = true;
           return reply;
         });
       },
       std::string(messages::kManifestTooLarge)},
  };
  for (const Attack& attack : attacks) {
    attack.arrange();
    const auto result = run();
    // A successful run is shown as "accepted" so it fails the comparison with a readable value
    // instead of dereferencing a missing error.
    EXPECT_EQ(result ? std::string("accepted") : result.error(), attack.expected) << attack.name;
    EXPECT_EQ(test::game_tree(root_.path()), installed_tree) << attack.name;
    EXPECT_EQ(test::read_test_file(state("receipt.json")), installed_receipt) << attack.name;
    EXPECT_FALSE(fs::exists(state("journal.json"))) << attack.name;
    // Every case leaves the shared status in the failed phase.
    EXPECT_EQ(status_.get().phase, UpdatePhase::kFailed);
  }
}

// The installed receipt is signed like any release document: once its signature no longer
// verifies, no run may go on, whatever the backend offers. The same release signed again (another
// valid signature of the identical manifest) is no change and is accepted.
TEST_F(UpdatePipeline, AReceiptThatNoLongerVerifiesBlocksEveryRun) {
  backend_.publish(kReleaseV1, 5, "alpha-5");
  ASSERT_TRUE(run());
  const auto installed_tree = test::game_tree(root_.path());
  const std::string receipt = test::read_test_file(state("receipt.json"));
  std::string broken = receipt;
  // The last quote in the receipt closes the signature value, as the envelope layout at the resign
  // step shows, so the character before it is the signature's last; flipping it breaks
  // verification.
  const std::size_t digit = broken.rfind('"') - 1;
  broken[digit] = broken[digit] == 'a' ? 'b' : 'a';
  test::write_test_file(state("receipt.json"), broken);
  backend_.publish(kReleaseV2, 6, "alpha-6");
  // Two runs show a refused run does not rewrite or remove the broken receipt, so the block
  // persists.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto result = run();
    EXPECT_EQ(result ? std::string("accepted") : result.error(), messages::kSignatureInvalid);
    EXPECT_EQ(test::game_tree(root_.path()), installed_tree);
    EXPECT_EQ(test::read_test_file(state("receipt.json")), broken);
  }

  // With the original receipt back, the same manifest is signed again with a random nonce, giving
  // a different but valid envelope for identical content.
  test::write_test_file(state("receipt.json"), receipt);
  const std::string canonical =
      *canonical_json(test::make_manifest(backend_.origin(), kReleaseV1, 5, "alpha-5"));
  const std::string resigned = R"({"manifest":)" + canonical + R"(,"signature":")" +
                               backend_.signer().sign_with_random_nonce(canonical) + "\"}";
  // Guards the test itself: identical text would not show that a new signature of the same
  // manifest is accepted.
  ASSERT_NE(resigned, receipt);
  backend_.publish_text(resigned);
  const std::size_t before = backend_.object_requests().size();
  const auto again = run();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(status_.get().phase, UpdatePhase::kReady);
  EXPECT_EQ(test::game_tree(root_.path()), installed_tree);
  // Same manifest means no changed file, so no object is requested and the tree stays as
  // installed.
  EXPECT_EQ(backend_.object_requests().size(), before);
}

// Switched-off mods are parked outside the game before a launch; the next run puts them back
// where the release has them, from the parked copy, without fetching them again.
TEST_F(UpdatePipeline, ParkedOptionalModsComeBackWithoutADownload) {
  const std::vector<ReleaseFile> release = {
      {"launch.json", "{}"},
      {"instances/alpha/mods/iris-neoforge-1.8.jar", "iris"},
      {"instances/alpha/mods/worldedit-mod-7.3.8.jar", "worldedit"},
      {"instances/alpha/mods/sodium-0.6.jar", "sodium"},
  };
  backend_.publish(release, 1, "alpha-1");
  ASSERT_TRUE(run());
  // The three mod paths, taken from the release so the names match exactly.
  const std::vector<std::string> mods = {release[1].path, release[2].path, release[3].path};
  // Iris and WorldEdit are switched off; sodium stays in place, so only two files are parked.
  const optional_mods::OptionalMod off[] = {optional_mods::OptionalMod::kIris,
                                            optional_mods::OptionalMod::kWorldedit};
  ASSERT_TRUE(optional_mods::disable_optional_mods(root_.path(), mods, off,
                                                   platform::system_file_operations()));
  ASSERT_FALSE(fs::exists(root_ / release[1].path));
  ASSERT_FALSE(fs::exists(root_ / release[2].path));

  const std::size_t before = backend_.object_requests().size();
  for (bool full_check : {false, true}) {
    ASSERT_TRUE(run(full_check));
    EXPECT_EQ(test::game_tree(root_.path()), tree_of(release));
    // After restoring, the parking folder may be gone or empty, but must not keep a copy.
    EXPECT_TRUE(!fs::exists(state("disabled-mods")) || fs::is_empty(state("disabled-mods")));
  }
  // Both runs together fetched nothing: the parked copies were enough.
  EXPECT_EQ(backend_.object_requests().size(), before);
}

// A signed release that names a file and a path below it could only ever be half installed:
// it is refused before anything is fetched, and the next good release installs as usual.
TEST_F(UpdatePipeline, AReleaseWithAFileInsideAnotherFileIsRefusedAndTheNextOneInstalls) {
  backend_.publish(kReleaseV1, 5, "alpha-5");
  ASSERT_TRUE(run());
  const auto installed_tree = test::game_tree(root_.path());
  const std::string installed_receipt = test::read_test_file(state("receipt.json"));

  auto nested = kReleaseV2;
  // libraries/k is a file and libraries/k/j.jar needs it to be a folder, so no tree can hold both.
  nested.push_back({"libraries/k", "a file"});
  nested.push_back({"libraries/k/j.jar", "below the file"});
  backend_.publish(nested, 6, "alpha-6");
  const std::size_t before = backend_.object_requests().size();
  // Refused on both attempts with no journal left behind, so the bad release never starts a
  // switch.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto result = run();
    EXPECT_EQ(result ? std::string("accepted") : result.error(), messages::kNotAllowedEntry);
    EXPECT_EQ(test::game_tree(root_.path()), installed_tree);
    EXPECT_EQ(test::read_test_file(state("receipt.json")), installed_receipt);
    EXPECT_FALSE(fs::exists(state("journal.json")));
  }
  // The request count is unchanged, proving the refusal happens before any object download.
  EXPECT_EQ(backend_.object_requests().size(), before);

  // Sequence 7 must still pass after a refused 6, so a refused release does not advance the
  // installed sequence.
  backend_.publish(kReleaseV2, 7, "alpha-7");
  const auto next = run();
  ASSERT_TRUE(next) << next.error();
  // The installed player.toml is kept, so the result is the second release with the first
  // release's seed text.
  EXPECT_EQ(test::game_tree(root_.path()), switched_to_v2());
}

// What an older launcher left after such a release: its file in place of a folder the release
// also needed, and the journal of the switch it could not undo. The recovery undoes it and the
// next good release installs.
TEST_F(UpdatePipeline, TheSwitchLeftByAFileInsideAnotherFileIsUndone) {
  backend_.publish(kReleaseV1, 5, "alpha-5");
  ASSERT_TRUE(run());
  const auto installed_tree = test::game_tree(root_.path());
  const std::string installed_receipt = test::read_test_file(state("receipt.json"));

  const std::vector<ReleaseFile> nested = {{"launch.json", R"({"v":1})"},
                                           {"libraries/k", "a file"},
                                           {"libraries/k/j.jar", "below the file"}};
  const std::string target = test::sign_envelope(
      test::make_manifest(backend_.origin(), nested, 6, "alpha-6"), backend_.signer());
  // An uncommitted journal whose changes give no previous state for both paths, so recovery must
  // remove them, while libraries/k exists on disk as a leftover file.
  Journal journal{.previous = read_envelope_text(installed_receipt).value(),
                  .target = read_envelope_text(target).value(),
                  .changes = {{"libraries/k", std::nullopt}, {"libraries/k/j.jar", std::nullopt}},
                  .committed = false};
  test::write_test_file(state("journal.json"), serialize_journal(journal).value());
  test::write_test_file(root_ / "libraries/k", "a file");

  // The run must first undo the journal, then install release 7 from the restored first-release
  // tree.
  backend_.publish(kReleaseV2, 7, "alpha-7");
  const auto next = run();
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(test::game_tree(root_.path()), switched_to_v2());
  EXPECT_FALSE(fs::exists(state("journal.json")));
}

// On a file system that tells letter case apart an older launcher could install a file and a
// folder that differ only in case; its receipt still lets the next release replace them.
TEST_F(UpdatePipeline, AnInstalledReleaseWithAFileInsideAnotherInOtherCaseStillUpdates) {
  // libraries/K and libraries/k are distinct only on a case-sensitive file system, which this test
  // assumes for the temp folder.
  const std::vector<ReleaseFile> installed = {{"launch.json", R"({"v":1})"},
                                              {"libraries/K", "a file"},
                                              {"libraries/k/j.jar", "below the folder"}};
  for (const ReleaseFile& file : installed) test::write_test_file(root_ / file.path, file.content);
  // The receipt is signed with the backend's key, so the hand-made install is accepted as the
  // current release at sequence 5.
  test::write_test_file(
      state("receipt.json"),
      test::sign_envelope(test::make_manifest(backend_.origin(), installed, 5, "alpha-5"),
                          backend_.signer()));

  backend_.publish(kReleaseV2, 6, "alpha-6");
  const auto next = run();
  ASSERT_TRUE(next) << next.error();
  // No player.toml existed before, so the second release's seed text is installed and the tree
  // matches that release exactly.
  EXPECT_EQ(test::game_tree(root_.path()), tree_of(kReleaseV2));
}

TEST_F(UpdatePipeline, SymlinkedFolderInTheDataRootIsRefused) {
  const test::TempDir elsewhere("elsewhere");
  // The symlink target is canonical, so the link points at the real folder and any write through
  // it would show up there.
  fs::create_directory_symlink(fs::canonical(elsewhere.path()), root_ / "libraries");
  // Published with default sequence and version, since the run must stop at the link check before
  // those matter.
  backend_.publish(kReleaseV1);
  EXPECT_EQ(run().error(), messages::kLinkInManagedPath);
  // Nothing may be written through the link before the refusal.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(UpdatePipeline, ACutObjectResumesWithARangeAndEndsVerified) {
  const std::string content = [] {
    std::string bytes(10 * 1024 * 1024, '\0');
    // Bytes vary with position, so a resumed range written at the wrong offset would not match the
    // original content.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    return bytes;
  }();
  backend_.publish({{"libraries/big.jar", content}});
  // 10 MiB × 6 / 10 = 6291456 bytes, inside the first 8 MiB range.
  const std::size_t cut = content.size() * 6 / 10;
  int calls = 0;
  backend_.server().route("GET", backend_.object_path(content), [&](const auto& request) {
    auto reply = test::range_reply(request, backend_.object(content));
    // Only the first reply is cut, so the resumed request succeeds.
    if (++calls == 1) reply.cut_after = cut;  // 60 % of the object, inside the first range
    return reply;
  });
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(test::read_test_file(root_ / "libraries/big.jar"), content);

  const auto requests = backend_.object_requests();
  // The failure halves the window to 4 MiB, which reaches the object's end from the cut.
  ASSERT_EQ(requests.size(), 2u);
  // The first window is 8 MiB, bytes 0 to 8388607.
  EXPECT_EQ(requests[0].header("Range"), "bytes=0-8388607");
  // From the cut at 6291456, a 4 MiB window (4194304 bytes) ends at 10485759, the object's last
  // byte, so one resumed request finishes it.
  EXPECT_EQ(requests[1].header("Range"),
            "bytes=" + std::to_string(cut) + "-" + std::to_string(content.size() - 1));
  // Asking for no content encoding keeps the byte ranges counting raw object bytes.
  EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");
  // One failed attempt means exactly one backoff sleep of 500 ms, recorded instead of slept.
  EXPECT_EQ(sleeper_.sleeps(),
            std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500)});
}

TEST_F(UpdatePipeline, AtMostFourConnectionsAndSharedDigestsOnce) {
  // Twelve distinct contents, each under two paths, so 24 files share 12 objects.
  std::vector<ReleaseFile> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back({"libraries/lib" + std::to_string(i) + ".jar", "object " + std::to_string(i)});
    files.push_back({"versions/copy" + std::to_string(i) + ".jar", "object " + std::to_string(i)});
  }
  backend_.publish(files);
  for (int i = 0; i < 12; ++i) {
    const std::string content = "object " + std::to_string(i);
    backend_.server().route("GET", backend_.object_path(content),
                            [&, content](const auto& request) {
                              auto reply = test::range_reply(request, backend_.object(content));
                              // A 40 ms delay before each body keeps connections open together, so
                              // the concurrency limit is actually exercised.
                              reply.delay_before_body = std::chrono::milliseconds(40);
                              return reply;
                            });
  }
  ASSERT_TRUE(run());
  EXPECT_LE(backend_.server().max_concurrent_connections(), 4u);
  // One request per distinct object, 12 in all, while the status counts all 24 files as completed.
  EXPECT_EQ(backend_.object_requests().size(), 12u);
  EXPECT_EQ(status_.get().completed_files, 24u);
  EXPECT_EQ(test::game_tree(root_.path()), tree_of(files));
}

}  // namespace
}  // namespace qm::update

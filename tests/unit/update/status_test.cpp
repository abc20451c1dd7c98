/*
 * Checks the JSON text that serialize_update_status makes from an UpdateStatus, and how
 * UpdateStatusHandle behaves. The text must carry every field in a fixed order with camelCase
 * keys, and each phase must appear as its exact text. set_update_phase must touch only phase and
 * message. A concurrent reader must see a phase and its message as one unit, never a mix of two
 * calls.
 */
#include "update/base/status.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qm::update {
namespace {

TEST(UpdateStatus, BeforeAnyRunIsEmptyWithNullVersion) {
  UpdateStatusHandle handle;
  // A handle that was never written holds a default status: an empty phase text, version written
  // as JSON null, every counter 0 and an empty message.
  EXPECT_EQ(serialize_update_status(handle.get()),
            R"({"phase":"","version":null,"checkedFiles":0,"totalFiles":0,"completedFiles":0,)"
            R"("changedFiles":0,"downloadedBytes":0,"totalBytes":0,"message":"","cachedFiles":0,)"
            R"("verifiedBytes":0})");
}

TEST(UpdateStatus, WritesEveryFieldInDeclaredOrder) {
  UpdateStatus s{.phase = UpdatePhase::kDownloading,
                 .version = "alpha-2026.12",
                 .checked_files = 1,
                 .total_files = 2,
                 .completed_files = 3,
                 .changed_files = 4,
                 .downloaded_bytes = 18446744073709551615ull,
                 .total_bytes = 6,
                 .message = "Загрузка файлов",
                 .cached_files = 7,
                 .verified_bytes = 8};
  EXPECT_EQ(serialize_update_status(s),
            R"({"phase":"DOWNLOADING","version":"alpha-2026.12","checkedFiles":1,"totalFiles":2,)"
            R"("completedFiles":3,"changedFiles":4,"downloadedBytes":18446744073709551615,)"
            R"("totalBytes":6,"message":"Загрузка файлов","cachedFiles":7,"verifiedBytes":8})");
}

// The page compares these texts; they are part of the bridge.
TEST(UpdateStatus, EveryPhaseReachesThePageAsItsText) {
  const std::pair<UpdatePhase, std::string_view> cases[] = {
      {UpdatePhase::kNone, ""},
      {UpdatePhase::kChecking, "CHECKING"},
      {UpdatePhase::kDownloading, "DOWNLOADING"},
      {UpdatePhase::kVerifying, "VERIFYING"},
      {UpdatePhase::kApplying, "APPLYING"},
      {UpdatePhase::kReady, "READY"},
      {UpdatePhase::kFailed, "FAILED"},
  };
  for (const auto& [phase, text] : cases) {
    // Only the prefix is compared, so each case checks the phase text and the null version of an
    // otherwise default status.
    EXPECT_TRUE(serialize_update_status(UpdateStatus{.phase = phase})
                    .starts_with(R"({"phase":")" + std::string(text) + R"(","version":null,)"))
        << text;
  }
}

TEST(UpdateStatus, SetPhaseChangesOnlyPhaseAndMessage) {
  UpdateStatusHandle handle;
  handle.replace(UpdateStatus{.phase = UpdatePhase::kChecking,
                              .version = "alpha-1",
                              .checked_files = 5,
                              .message = "Проверка обновлений"});
  set_update_phase(handle, UpdatePhase::kVerifying, "Проверка SHA-256");
  UpdateStatus expected{.phase = UpdatePhase::kVerifying,
                        .version = "alpha-1",
                        .checked_files = 5,
                        .message = "Проверка SHA-256"};
  // Version and checked_files must survive unchanged from the replace call; only phase and message
  // differ from what was stored.
  EXPECT_EQ(handle.get(), expected);
}

TEST(UpdateStatus, ReadersNeverSeeHalfAPhaseChange) {
  UpdateStatusHandle handle;
  set_update_phase(handle, UpdatePhase::kDownloading, "a");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      // Odd and even steps differ in both phase and message, so a torn read would show a pairing
      // that the assertion rejects.
      if (i % 2 != 0) {
        set_update_phase(handle, UpdatePhase::kDownloading, "a");
      } else {
        set_update_phase(handle, UpdatePhase::kVerifying, "b");
      }
    }
    stop = true;
  });
  // The reader spins until the writer's 20000 changes are done, checking every status it reads.
  while (!stop) {
    UpdateStatus s = handle.get();
    ASSERT_TRUE((s.phase == UpdatePhase::kDownloading && s.message == "a") ||
                (s.phase == UpdatePhase::kVerifying && s.message == "b"));
  }
  writer.join();
}

}  // namespace
}  // namespace qm::update

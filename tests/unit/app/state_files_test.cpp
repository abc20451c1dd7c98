// The files the launcher keeps in the data root and in the updater folder, each with a FIFO and
// a symbolic link planted under its name: every reader and writer answers at once with its own
// failure text (or does its work by replacing the name), and nothing reaches the link's target.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "game/lock.h"
#include "platform/environment.h"
#include "platform/file_operations.h"
#include "presence_ipc/preference.h"
#include "self_update/folder.h"
#include "settings/settings.h"
#include "tests/support/planted_file.h"
#include "tests/support/temp_dir.h"
#include "update/cache/asset_cache.h"
#include "update/journal.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::Planted;

// The Result becomes "ok" or its error text, so results of different types can be compared against
// one column of expected strings.
template <typename T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : result.error();
}

// A fresh temporary directory serves as XDG_DATA_HOME, holding the "Quelmarin" data root with its
// ".quelmarin" folder and the updater folder beside it. Each case builds a new Home, so nothing
// planted carries over.
struct Home {
  test::TempDir dir;
  platform::MapEnvironment env;
  fs::path root;
  fs::path updater;

  Home() {
    env.set("XDG_DATA_HOME", dir.path());
    root = fs::path(dir.path()) / "Quelmarin";
    updater = fs::path(dir.path()) / self_update::kUpdaterFolderName;
    fs::create_directories(root / ".quelmarin");
    fs::create_directories(updater);
  }
};

// path says where to plant; use runs the reader or writer and returns comparable text; on_fifo and
// on_link hold the expected text for each kind of plant.
struct StateFile {
  std::string name;
  std::function<fs::path(const Home&)> path;
  std::function<std::string(Home&)> use;
  std::string on_fifo;
  std::string on_link;
};

TEST(StateFiles, AFifoOrALinkUnderAStateFileNameFailsAtOnceAndIsNeverWrittenThrough) {
  const StateFile files[] = {
      {"launcher settings", [](const Home& h) { return h.root / settings::kSettingsFileName; },
       [](Home& h) { return outcome(settings::load_settings(h.env)); },
       "Не удалось открыть настройки", "Не удалось открыть настройки"},
      {"presence preference, read",
       [](const Home& h) { return h.root / presence_ipc::kPreferenceFile; },
       [](Home& h) { return outcome(presence_ipc::discord_presence_enabled(h.root)); },
       "Не удалось прочитать настройки Discord", "Не удалось прочитать настройки Discord"},
      // A save renames its own new file over the name, whatever stands there.
      {"presence preference, saved",
       [](const Home& h) { return h.root / presence_ipc::kPreferenceFile; },
       [](Home& h) {
         // The save must succeed, and the name must then be a regular file itself, not a link to
         // one, since symlink_status does not follow links.
         const std::string saved =
             outcome(presence_ipc::save_discord_presence(h.root, false, nullptr));
         const fs::path path = h.root / presence_ipc::kPreferenceFile;
         return saved + (fs::is_regular_file(fs::symlink_status(path)) ? "" : " but no file");
       },
       "ok", "ok"},
      {"game lock", [](const Home& h) { return h.root / game::kGameLockFile; },
       [](Home& h) {
         auto lock = game::open_game_lock(h.root);
         if (lock) return std::string("locked");
         // "busy" and "cannot open" are kept apart, so a planted name is shown to fail the open
         // rather than look like a running game.
         return std::string(lock.error().busy ? "busy" : "cannot open");
       },
       "cannot open", "cannot open"},
      {"update journal", [](const Home& h) { return h.root / ".quelmarin/journal.json"; },
       [](Home& h) {
         return outcome(update::recover_update(h.root, {}, platform::system_file_operations()));
       },
       "Не удалось прочитать recovery journal", "Ссылка/junction в управляемом пути"},
      {"verification stamps",
       [](const Home& h) { return h.root / ".quelmarin/asset-index-v1.json"; },
       [](Home& h) {
         // A planted index is treated as no stamps at all, not as an error.
         auto cache = update::load_asset_index(h.root, false);
         return std::string(cache->index_records.empty() ? "empty" : "read");
       },
       "empty", "empty"},
      {"self-update receipt, read",
       [](const Home& h) { return h.updater / self_update::kReceiptFile; },
       [](Home& h) { return outcome(self_update::read_receipt(h.updater)); },
       "Не удалось прочитать историю обновлений", "Небезопасный путь обновления"},
      {"self-update receipt, its sibling", [](const Home& h) { return h.updater / "receipt.next"; },
       [](Home& h) {
         return outcome(
             self_update::write_update_file(h.updater / self_update::kReceiptFile, "{}"));
       },
       "Не удалось записать обновление", "Небезопасный путь обновления"},
  };
  for (const StateFile& file : files) {
    // Every state file is tried with every kind of plant.
    for (const Planted kind : test::kPlantedKinds) {
      SCOPED_TRACE(file.name + " with " + std::string(test::planted_name(kind)));
      Home home;
      const fs::path path = file.path(home);
      // A planted link points here; its JSON content must be unchanged after the use.
      const fs::path outside = fs::path(home.dir.path()) / "outside";
      test::plant(kind, path, outside, R"({"enabled":true})");
      std::string answer = "<none>";
      // A reader that opened the FIFO for reading would block, so this check fails if the call
      // does not return.
      EXPECT_TRUE(test::returns_without_waiting([&] { answer = file.use(home); }, path));
      // The expected text differs by kind for some files, since a link is refused as an unsafe
      // path before any read.
      EXPECT_EQ(answer, kind == Planted::kFifo ? file.on_fifo : file.on_link);
      if (kind == Planted::kLink) {
        EXPECT_EQ(test::read_test_file(outside), R"({"enabled":true})");
      }
    }
  }
}

}  // namespace
}  // namespace qm

#include <cstdint>
#include <memory>

#include "tests/support/game_release.h"
#include "tests/support/update/fake_release_backend.h"
#include "tools/demo_backend/demo.h"

namespace qm::demo {
namespace {

constexpr std::size_t kAssetCount = 6;
constexpr std::size_t kAssetBytes = std::size_t{8} << 20;
// Each mebibyte of an asset waits this long, so the download takes a few seconds even over
// loopback and the launcher's progress can be watched.
constexpr std::chrono::milliseconds kPausePerMebibyte{250};

// The same bytes on every start, so a second run finds its files already in place.
std::string asset_bytes(std::uint64_t seed) {
  std::string bytes(kAssetBytes, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ULL * (seed + 1);
  for (std::size_t at = 0; at < bytes.size(); at += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i) {
      bytes[at + i] = static_cast<char>(state >> (8 * i));
    }
  }
  return bytes;
}

}  // namespace

void serve_release(test::FakeReleaseBackend& release, const std::string& game,
                   const std::filesystem::path& home, std::shared_ptr<test::Gate> held) {
  std::vector<test::ReleaseFile> files =
      test::game_release::files(test::game_release::launch_manifest(), game);
  std::vector<std::string> assets;
  for (std::size_t i = 0; i < kAssetCount; ++i) {
    assets.push_back(asset_bytes(i));
    const std::string name = "demo-pack-" + std::to_string(i + 1);
    files.push_back({"assets/objects/" + name.substr(10) + "/" + name, assets.back()});
  }
  // The same files keep their sequence, so a second run finds them in place; other files (a
  // rebuilt demo game) come with the next one, since a launcher refuses a changed release that
  // does not move forward.
  const std::filesystem::path file = home / "release.json";
  const nlohmann::json kept = load_state(file);
  const std::string fingerprint = test::sha256_of(game);
  std::uint64_t sequence = kept.is_object() ? kept.value("sequence", std::uint64_t{0}) : 0;
  if (sequence == 0 || text_at(kept, "game") != fingerprint) {
    ++sequence;
    save_state(file, {{"sequence", sequence}, {"game", fingerprint}});
  }
  release.publish(files, sequence, "alpha-demo-" + std::to_string(sequence));
  for (const std::string& asset : assets) {
    std::shared_ptr<const std::string> object = release.object(asset);
    std::shared_ptr<test::Gate> gate = &asset == &assets.back() ? held : nullptr;
    release.server().route("GET", release.object_path(asset),
                           [object, gate](const test::RecordedRequest& request) {
                             test::Reply reply = test::range_reply(request, object);
                             reply.slice_pause = kPausePerMebibyte;
                             reply.gate = gate;
                             return reply;
                           });
  }
}

}  // namespace qm::demo

// Reading and proving the signed release document of a 30,000-file release: parsing the text,
// building the canonical manifest text, checking the Ed25519 signature, the schema and every
// entry's path and address. The pipeline does this for the fetched release and again for the
// installed receipt.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "common/encoding.h"
#include "common/hash.h"
#include "common/json_write.h"
#include "update/release.h"

namespace {

constexpr std::size_t kEntries = 30000;
constexpr const char* kOrigin = "https://backend.test";

struct SignedRelease {
  std::string text;
  qm::update::ReleaseChannel channel;
};

const SignedRelease& signed_release() {
  static const SignedRelease release = [] {
    nlohmann::json files = nlohmann::json::array();
    for (std::size_t i = 0; i < kEntries; ++i) {
      const std::string digest =
          qm::hex_encode(qm::sha256(qm::as_bytes("object " + std::to_string(i))));
      const std::string path =
          i % 10 == 0 ? "libraries/org/example/lib" + std::to_string(i) + ".jar"
                      : "assets/objects/" + digest.substr(0, 2) + "/" + digest.substr(0, 40);
      files.push_back({{"path", path},
                       {"size", 65536 + i},
                       {"sha256", digest},
                       {"url", std::string(kOrigin) + "/releases/objects/" + digest},
                       {"mode", "managed"}});
    }
    const nlohmann::json manifest = {{"schemaVersion", 1},
                                     {"version", "alpha-1.0.0"},
                                     {"sequence", 7},
                                     {"platform", std::string(qm::update::kReleasePlatform)},
                                     {"minecraftVersion", "1.21.1"},
                                     {"neoForgeVersion", "21.1.251"},
                                     {"files", files}};
    const std::string canonical = *qm::canonical_json(manifest);
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    seed.fill(7);
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(),
                         secret_key.data());
    SignedRelease out;
    // Pretty-printed with the keys in another order than the canonical text, as a server may.
    out.text = R"({"signature":")" + qm::hex_encode(signature) + R"(","manifest":)" +
               manifest.dump(1) + "}";
    out.channel.manifest_url =
        qm::parse_url(std::string(kOrigin) + "/releases/channels/alpha/manifest.json").value();
    std::copy(public_key.begin(), public_key.end(), out.channel.public_key.begin());
    return out;
  }();
  return release;
}

void ReadAndVerifyEnvelope(benchmark::State& state) {
  const SignedRelease& release = signed_release();
  for (auto _ : state) {
    auto envelope = qm::update::read_envelope_text(release.text);
    if (!envelope) {
      state.SkipWithError(envelope.error().c_str());
      break;
    }
    auto manifest = qm::update::verify_release_envelope(*envelope, release.channel);
    if (!manifest) state.SkipWithError(manifest.error().c_str());
    benchmark::DoNotOptimize(manifest);
  }
  state.counters["entries"] = kEntries;
  state.counters["text_bytes"] = static_cast<double>(release.text.size());
}
BENCHMARK(ReadAndVerifyEnvelope)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same release through the one-pass reader the update uses: the canonical text and the
// entries come out of one parse, without a JSON tree.
void ReadAndVerifyOnePass(benchmark::State& state) {
  const SignedRelease& release = signed_release();
  for (auto _ : state) {
    auto read = qm::update::read_signed_release(release.text);
    if (!read) {
      state.SkipWithError(read.error().c_str());
      break;
    }
    auto manifest = qm::update::verify_signed_release(*read, release.channel);
    if (!manifest) state.SkipWithError(manifest.error().c_str());
    benchmark::DoNotOptimize(manifest);
  }
  state.counters["entries"] = kEntries;
  state.counters["text_bytes"] = static_cast<double>(release.text.size());
}
BENCHMARK(ReadAndVerifyOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

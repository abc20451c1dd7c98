// qm-demo-backend: the backend of scripts/run, on loopback only. Never installed.
//
//   qm-demo-backend --home=DIR [--game=PATH] [--approve-by-hand]
//                   [--offer-update] [--launcher-installer=PATH] [--exit-with-stdin]
//                   [--hold-downloads-until=FILE]
//
// It makes a certificate authority for the run and, on its first start, a release key pair that
// it keeps in DIR/release-key.seed. It publishes a signed demo release whose Java is the demo
// game and writes DIR/launcher-config.json, the test launcher's configuration that points at it
// (and DIR/demo-ca.pem, the authority it trusts). Its accounts, devices and game sessions and the
// launcher update's sequence stay in DIR too, so a restart finds the launcher still signed in.
// --offer-update offers the launcher in the installer --launcher-installer names as 0.1.24. What it
// prints is meant for the person at the terminal: the demo account, the alpha key and, as it
// happens, what a real backend and messenger would do out of sight (approvals, codes). The line
// "demo backend: ready" follows the configuration. It runs until SIGINT, SIGTERM or SIGHUP or, with
// --exit-with-stdin, until its standard input closes, and then removes its temporary folder. For
// tests, --hold-downloads-until holds the launcher installer's download and the last demo pack's
// until FILE exists.
//
// One backend per DIR: it holds DIR/demo-backend.lock while it runs (the file names its process),
// and a second one started on the same DIR refuses with status 3 before it touches anything.
#include <signal.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "common/encoding.h"
#include "platform/file_lock.h"
#include "platform/own_process.h"
#include "tests/support/stop_signals.h"
#include "tests/support/tls_test_ca.h"
#include "tests/support/update/fake_release_backend.h"
#include "tools/demo_backend/demo.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

std::string option(int argc, char** argv, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  }
  return "";
}

bool flag(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == "--" + name) return true;
  }
  return false;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// The test launcher's configuration: the backend and the demo skin host, both routed to loopback
// and trusted through the demo authority, and the release key.
std::string launcher_config(const Config& backend, const fs::path& ca_file,
                            const test::HttpTestServer& skins, const std::string& telegram_host,
                            const fs::path& sessions) {
  nlohmann::ordered_json connect_to = backend.connect_to;
  connect_to.push_back(skins.route_for(demo::kSkinHost, skins.port()));
  nlohmann::ordered_json config = {{"app_id", "ru.quelmarin.launcher.demo"},
                                   {"backend_base", backend.backend_base},
                                   {"release_public_key", backend.release_public_key},
                                   {"telegram_short_host", telegram_host},
                                   {"telegram_url", "https://" + telegram_host + "/quelmarin_bot"},
                                   {"skin_texture_host", demo::kSkinHost},
                                   {"connect_to", connect_to},
                                   {"ca_file", ca_file.string()},
                                   // Read by the demo game, never by the launcher.
                                   {"demo_game_sessions", sessions.string()}};
  return config.dump(2) + "\n";
}

// The release key pair, made on the first start and kept beside the launcher's data: the
// launcher checks the release it installed against the key it is given, so a later run with
// another key would find its own game files untrustworthy.
test::TestSigner release_signer(const fs::path& seed_file) {
  std::array<std::uint8_t, 32> seed{};
  Result<Bytes> kept = hex_decode(read_file(seed_file.string()));
  if (kept && kept->size() == seed.size()) {
    std::copy(kept->begin(), kept->end(), seed.begin());
    return test::TestSigner(seed);
  }
  randombytes_buf(seed.data(), seed.size());
  std::ofstream(seed_file, std::ios::binary | std::ios::trunc) << hex_encode(seed);
  fs::permissions(seed_file, fs::perms::owner_read | fs::perms::owner_write);
  return test::TestSigner(seed);
}

// Takes DIR's lock, or says which backend holds it. The lock goes with the process, however it
// ends; the file keeps the id of the last holder for that message.
std::optional<platform::FileLock> lock_home(const fs::path& home) {
  const fs::path file = home / "demo-backend.lock";
  auto lock = platform::FileLock::try_acquire(file.string());
  if (lock) {
    std::ofstream(file, std::ios::trunc) << platform::current_process_id() << "\n";
    return std::move(*lock);
  }
  if (!lock.error().busy) {
    std::fprintf(stderr, "qm-demo-backend: cannot lock %s: %s\n", file.c_str(),
                 describe(lock.error().error).c_str());
    return std::nullopt;
  }
  std::string holder;
  std::ifstream(file) >> holder;
  std::fprintf(stderr,
               "qm-demo-backend: another demo backend (process %s) already runs on %s and keeps "
               "its accounts and devices there; end it first\n",
               holder.empty() ? "?" : holder.c_str(), home.c_str());
  return std::nullopt;
}

// Ends the process once the demo is over. The authority's temporary folder (see TestCa) goes
// first: the process ends without destructors, which would otherwise remove it.
[[noreturn]] void finish(const test::TestCa& ca) {
  std::error_code ignored;
  fs::remove_all(ca.ca_file().parent_path(), ignored);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Signals that end the demo are taken by sigwait below, never by a server thread; they wait
  // blocked while the backend starts, so one that comes early still ends it cleanly.
  const sigset_t stop_signals = test::block_stop_signals();
  signal(SIGPIPE, SIG_IGN);

  demo::Options options;
  options.home = option(argc, argv, "home");
  options.game = option(argc, argv, "game");
  if (options.game.empty()) options.game = QM_DEMO_GAME;
  options.telegram_host = QM_TELEGRAM_SHORT_HOST;
  options.approve_by_hand = flag(argc, argv, "approve-by-hand");
  options.offer_update = flag(argc, argv, "offer-update");
  options.launcher_installer = option(argc, argv, "launcher-installer");
  options.hold_downloads_until = option(argc, argv, "hold-downloads-until");
  if (options.home.empty() || sodium_init() < 0) {
    std::fprintf(stderr, "qm-demo-backend: give --home=DIR\n");
    return 2;
  }
  const std::string game = read_file(options.game);
  if (game.empty()) {
    std::fprintf(stderr, "qm-demo-backend: the demo game %s cannot be read\n",
                 options.game.c_str());
    return 2;
  }
  fs::create_directories(options.home);
  const std::optional<platform::FileLock> home_lock = lock_home(options.home);
  if (!home_lock) return 3;

  static test::TestCa ca;
  static test::HttpTestServer skins(
      test::HttpTestServerOptions{.tls = ca.issue({demo::kSkinHost}, {"127.0.0.1"})});
  static test::FakeReleaseBackend release(&ca, release_signer(options.home / "release-key.seed"));
  static demo::Accounts accounts(options.home / "accounts.json");
  static demo::GameSessions sessions(options.home / "game-sessions", accounts);
  // The backend answers as "backend.test", as the tests' backend does, routed to its loopback
  // port: the backend base, and with it the release's addresses, stay the same from run to run.
  // Its certificate also names "localhost", for commands typed at the terminal.
  static demo::Backend backend{options,
                               release.server(),
                               accounts,
                               sessions,
                               "https://localhost:" + std::to_string(release.server().port()) + "/",
                               demo::serve_skin(skins)};
  const std::string alpha_key = demo::serve_accounts(backend);
  demo::serve_devices(backend);
  demo::serve_community(backend);
  const std::shared_ptr<test::Gate> held = demo::gate_opened_by(options.hold_downloads_until);
  const std::string offered = demo::serve_launcher_update(backend, release, held);
  demo::serve_release(release, game, options.home, held);

  const fs::path ca_file = options.home / "demo-ca.pem";
  const fs::path config_file = options.home / "launcher-config.json";
  if (!write_file(ca_file, ca.certificate_pem()) ||
      !write_file(config_file, launcher_config(release.config(), ca_file, skins,
                                               options.telegram_host, sessions.folder()))) {
    std::fprintf(stderr, "qm-demo-backend: cannot write into %s\n", options.home.c_str());
    return 1;
  }

  demo::say("listening on " + backend.base + " as " + release.config().backend_base +
            " (this machine only)");
  demo::say("demo account: login " + demo::Accounts::demo_login() + "  password " +
            demo::Accounts::demo_password());
  demo::say("alpha key for registering a new account: " + alpha_key);
  if (options.offer_update) {
    demo::say("the launcher update document offers " + offered +
              "; the launcher downloads and installs it by itself");
  }
  demo::say("ready");

  // Server threads may be mid-reply: the demo ends without running static destructors under them.
  if (flag(argc, argv, "exit-with-stdin")) {
    std::thread([] {
      std::string ignored;
      while (std::getline(std::cin, ignored)) {
      }
      finish(ca);
    }).detach();
  }
  int received = 0;
  sigwait(&stop_signals, &received);
  finish(ca);
}

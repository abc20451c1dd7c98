// qm-demo-game: the game of the demo release, published as runtime/java-21/bin/java. It plays
// the part of Java and Minecraft just far enough for the launcher to do its whole job:
//   -version  answers like a Java 21 runtime;
//   @file     reads the launcher's argument file, asks the launcher for its login ticket through
//             the login channel (a tagged line on standard output, the answer on standard input),
//             then shows a small window until the player closes it. Without a display it ends by
//             itself after a few seconds; QM_DEMO_GAME_SECONDS sets how long it stays either way.
//             It waits 60 seconds for the ticket, or QM_DEMO_GAME_TICKET_SECONDS.
// It also plays the game server's part: the demo backend records who each ticket it issued is
// for in the folder "demo_game_sessions" of the launcher's configuration (QM_TEST_CONFIG), where
// the game reads the player's nickname and marks the session's end.
// A test double, never part of the launcher.
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/argument_file.h"

namespace {

constexpr char kTitle[] = "QUELMARIN — демонстрационная игра";
constexpr int kHeadlessSeconds = 6;
// The launcher answers within its own time limit for the ticket; this only ends the wait for a
// launcher that never does, however slowly a loaded machine lets it run. A test that gives the
// launcher longer passes at least as long in QM_DEMO_GAME_TICKET_SECONDS.
constexpr int kAnswerPatienceSeconds = 60;

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// A line as the game's log writes it: "[hh:mm:ss] [thread/INFO]: text".
void log_line(const std::string& thread, const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  write_all(1, "[" + std::string(stamp) + "] [" + thread + "/INFO]: " + text + "\n");
}

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::ifstream source("/dev/urandom", std::ios::binary);
  source.read(bytes.data(), static_cast<std::streamsize>(count));
  return bytes;
}

std::string random_uuid() {
  const std::string bytes = random_bytes(16);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 16; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (i == 6) b = static_cast<unsigned char>((b & 0x0F) | 0x40);
    if (i == 8) b = static_cast<unsigned char>((b & 0x3F) | 0x80);
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

std::string random_token_43() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (char c : random_bytes(43)) out += kAlphabet[static_cast<unsigned char>(c) % 64];
  return out;
}

// The argument file's words, read as the JDK launcher reads them.
std::vector<std::string> argument_words(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return qm::test::parse_argument_file(text);
}

std::string value_after(const std::vector<std::string>& words, const std::string& name) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == name) return words[i + 1];
  }
  return "";
}

// The seconds the environment variable `name` gives, or `otherwise` when it is unset or empty.
int seconds_from(const char* name, int otherwise) {
  const char* given = std::getenv(name);
  if (given != nullptr && *given != '\0') return std::atoi(given);
  return otherwise;
}

// One line of standard input, or "" when none comes in time.
std::string read_answer() {
  std::string line;
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::seconds(seconds_from("QM_DEMO_GAME_TICKET_SECONDS", kAnswerPatienceSeconds));
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, 100) <= 0) continue;
    char c;
    if (::read(0, &c, 1) <= 0) return "";
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

nlohmann::json read_json(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return nlohmann::json::parse(text, nullptr, false);
}

// The file of the game session `id` in the demo backend's session folder, or "".
std::string session_file(const std::string& id, const std::string& extension) {
  const char* config = std::getenv("QM_TEST_CONFIG");
  if (config == nullptr || id.empty() || id.find('/') != std::string::npos) return "";
  const nlohmann::json values = read_json(config);
  if (!values.is_object() || !values.contains("demo_game_sessions") ||
      !values["demo_game_sessions"].is_string()) {
    return "";
  }
  return values["demo_game_sessions"].get<std::string>() + "/" + id + extension;
}

struct Login {
  bool ticket = false;
  std::string session_id;
};

// The login channel: the challenge goes out tagged on standard output; the launcher answers
// with the ticket the backend issued for it.
Login log_in() {
  const std::string challenge = R"({"serverId":"quelmarin-alpha","bootId":")" + random_uuid() +
                                R"(","connectionId":")" + random_uuid() + R"(","nonce":")" +
                                random_token_43() + R"("})";
  log_line("Render thread", "QUELMARIN_AUTH_V1 " + challenge);
  const nlohmann::json answer = nlohmann::json::parse(read_answer(), nullptr, false);
  Login login;
  login.ticket = answer.is_object() && answer.contains("gameSessionId") &&
                 answer["gameSessionId"].is_string() && answer.contains("secret");
  if (login.ticket) login.session_id = answer["gameSessionId"].get<std::string>();
  log_line("Render thread", login.ticket ? "Login ticket received" : "No login ticket");
  return login;
}

// The nickname the backend issued the session's ticket for, as a game server learns it.
std::string nickname_of(const Login& login) {
  const nlohmann::json session = read_json(session_file(login.session_id, ".json"));
  if (!session.is_object() || !session.contains("nickname") || !session["nickname"].is_string()) {
    return "";
  }
  return session["nickname"].get<std::string>();
}

// Tells the backend, through the same folder, when the session ended.
void mark_end(const Login& login) {
  const std::string path = session_file(login.session_id, ".ended");
  if (path.empty()) return;
  std::ofstream(path + ".new") << std::time(nullptr) << "\n";
  std::rename((path + ".new").c_str(), path.c_str());
}

int stay_seconds(bool with_window) {
  return seconds_from("QM_DEMO_GAME_SECONDS", with_window ? 0 : kHeadlessSeconds);
}

void show_window(const std::string& player, bool logged_in, int seconds) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 220);
  gchar* escaped = g_markup_escape_text(player.c_str(), -1);
  const std::string text =
      "<big><b>" + std::string(kTitle) + "</b></big>\n\n" +
      (logged_in ? "Вход выполнен: " + std::string(escaped) : std::string("Вход не выполнен")) +
      "\n\nЗакройте окно, чтобы завершить игру.";
  g_free(escaped);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), text.c_str());
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_container_add(GTK_CONTAINER(window), label);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (seconds > 0) {
    g_timeout_add_seconds(
        static_cast<guint>(seconds),
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
  gtk_widget_show_all(window);
  log_line("Render thread", std::string("Window shown: ") + kTitle);
  gtk_main();
}

int play(const std::string& argument_file) {
  const std::vector<std::string> words = argument_words(argument_file);
  const std::string join_name = value_after(words, "--username");
  log_line("main", "Loading QUELMARIN demo game for " + join_name);
  const Login login = log_in();
  const bool logged_in = login.ticket;
  std::string player = nickname_of(login);
  if (player.empty()) player = join_name;
  if (logged_in) log_line("Server thread", player + " joined the game");

  int argc = 0;
  char** argv = nullptr;
  const bool with_window = gtk_init_check(&argc, &argv);
  const int seconds = stay_seconds(with_window);
  if (with_window) {
    show_window(player, logged_in, seconds);
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
  mark_end(login);
  log_line("main", "Stopping!");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A launcher closed while its game runs takes the game's output pipe with it; the game plays on,
  // as Java's would, instead of ending at its next log line.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 2 && std::string(argv[1]) == "-version") {
    write_all(2,
              "openjdk version \"21.0.5\" 2024-10-15 LTS\n"
              "OpenJDK Runtime Environment (QUELMARIN demo) (build 21.0.5+11-LTS)\n"
              "OpenJDK 64-Bit Server VM (QUELMARIN demo) (build 21.0.5+11-LTS, mixed mode)\n");
    return 0;
  }
  if (argc == 2 && argv[1][0] == '@') return play(argv[1] + 1);
  write_all(2, "qm-demo-game: run by the launcher with -version or @ARGUMENT-FILE\n");
  return 2;
}

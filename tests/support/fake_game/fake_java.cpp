// A stand-in for the Java runtime of a game release. Installed as runtime/java-21/bin/java, it
// finds its control folder from its own place (<root>/fake-java), so tests never set variables:
//   -version  prints a version line (variant chosen by a "version: ..." line of the script) and
//             changes the files named by "tamper: ..." lines;
//   @file     parses the argument file as the JDK launcher does, records what it was given in
//             <root>/fake-java/out, then runs the script line by line.
// It ends itself after twice the tests' patience, so a broken test never leaves it running and a
// test on a loaded machine never sees it end early.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/argument_file.h"
#include "tests/support/wait.h"

extern char** environ;

namespace {

std::string g_control;  // <root>/fake-java

// Seconds until SIGALRM's default action ends the process.
constexpr auto kLifetime = static_cast<unsigned>(2 * qm::test::kPatience.count());

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records appear whole: written beside their place and renamed into it, so a test that sees a
// record's name never reads it half written.
void write_text(const std::string& name, const std::string& text) {
  const std::string path = g_control + "/out/" + name;
  const std::string partial = g_control + "/out/." + name + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return;
  }
  std::rename(partial.c_str(), path.c_str());
}

std::vector<std::string> script_lines() {
  std::vector<std::string> lines;
  std::istringstream in(read_text(g_control + "/script"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Every descriptor open at start, as "fd -> target" lines (the listing's own left out).
std::string open_descriptors() {
  std::string out;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return out;
  const int own = ::dirfd(folder);
  while (dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    target[length < 0 ? 0 : length] = '\0';
    out += std::string(entry->d_name) + " -> " + target + "\n";
  }
  ::closedir(folder);
  return out;
}

// "\n", "\t", "\\" and "\xNN" in script texts, so tests can write control bytes and bad UTF-8.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n')
      out += '\n';
    else if (next == 't')
      out += '\t';
    else if (next == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += next;
    }
  }
  return out;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// One line of standard input, or "<eof>".
std::string read_line() {
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = ::read(0, &c, 1);
    if (n <= 0) return line.empty() ? "<eof>" : line;
    line += c;
    if (c == '\n') return line;
  }
}

// "tamper: PATH" lines overwrite that file of the data root with other bytes, one more than it
// had: a file changed between the launch's verification and its use. The size tells the change
// even when the rewrite falls within the same tick of the file clock as the verification.
void tamper(const std::string& root, const std::string& path) {
  const std::string target = root + "/" + path;
  const std::string old = read_text(target);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << std::string(old.size() + 1, 'x');
}

int version_mode(const std::string& root) {
  std::string variant;
  for (const std::string& line : script_lines()) {
    if (line.rfind("version: ", 0) == 0) variant = line.substr(9);
    if (line.rfind("tamper: ", 0) == 0) tamper(root, line.substr(8));
  }
  const std::string line21 = "openjdk version \"21.0.5\" 2024-10-15\n";
  if (variant == "17") {
    write_all(2, "openjdk version \"17.0.2\" 2022-01-18\n");
    return 0;
  }
  if (variant == "stdout") {
    write_all(1, line21);
    return 0;
  }
  write_all(2, line21);
  return variant == "exit1" ? 1 : 0;
}

int game_mode(const std::string& argument_file) {
  const std::string fds = open_descriptors();
  std::string args = "[";
  for (const std::string& argument : qm::test::parse_argument_file(read_text(argument_file))) {
    if (args.size() > 1) args += ",";
    args += json_string(argument);
  }
  write_text("args.json", args + "]");
  std::string names;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    names += text.substr(0, text.find('=')) + "\n";
  }
  write_text("env", names);
  char cwd[4096];
  write_text("cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "");
  write_text("fds", fds);
  write_text("pid", std::to_string(::getpid()));

  std::string received;
  for (const std::string& line : script_lines()) {
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "out")
      write_all(1, unescape(rest) + "\n");
    else if (command == "raw")
      write_all(1, unescape(rest));
    else if (command == "err")
      write_all(2, unescape(rest) + "\n");
    else if (command == "auth") {
      write_all(1, "[12:00:00] [Render thread/INFO]: QUELMARIN_AUTH_V1 " + rest + "\n");
    } else if (command == "read") {
      received += read_line();
      write_text("stdin", received);
    } else if (command == "close-stdout") {
      ::close(1);
    } else if (command == "wait") {
      // As long as it takes: the game's own time limit ends a wait nobody answers.
      const std::string flag = g_control + "/" + rest;
      while (::access(flag.c_str(), F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else if (command == "linger") {
      // "linger FLAG TEXT": a child keeps the game's output open after the game has ended, and
      // writes TEXT to its error output once FLAG exists.
      const std::size_t cut = rest.find(' ');
      const std::string flag = g_control + "/" + rest.substr(0, cut);
      const std::string text = cut == std::string::npos ? "" : rest.substr(cut + 1);
      if (::fork() == 0) {
        ::alarm(kLifetime);
        // Its id, for a test that waits for its end: it runs from the test's folder.
        write_text("child", std::to_string(::getpid()));
        while (::access(flag.c_str(), F_OK) != 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        write_all(2, unescape(text) + "\n");
        ::_exit(0);
      }
    } else if (command == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
    } else if (command == "exit") {
      return std::stoi(rest);
    } else if (command == "signal") {
      ::signal(std::stoi(rest), SIG_DFL);
      ::raise(std::stoi(rest));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::alarm(kLifetime);
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 98;
  self[length] = '\0';
  std::string root = self;
  for (int i = 0; i < 4; ++i) root = root.substr(0, root.rfind('/'));  // bin, java-21, runtime
  g_control = root + "/fake-java";
  if (argc == 2 && std::string(argv[1]) == "-version") return version_mode(root);
  if (argc == 2 && argv[1][0] == '@') return game_mode(argv[1] + 1);
  return 97;
}

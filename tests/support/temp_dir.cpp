/*
 * Makes per-test scratch folders and does whole-file reads and writes. TempDir builds a mkdtemp
 * pattern, keeps the path the call created, and deletes the whole tree when it is destroyed; the
 * two file helpers throw instead of returning partial results.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qm::test {

TempDir::TempDir(const std::string& label) {
  const char* base = std::getenv("TMPDIR");
  // $TMPDIR counts only when it is an absolute path; otherwise the base is /tmp. For example,
  // label "cfg" gives "/tmp/qm-cfg-XXXXXX".
  std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/qm-" + label + "-XXXXXX";
  // mkdtemp replaces the trailing X's in place, so it needs a writable, nul-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_test_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checking flush catches a failed open as well as a short write, since a failure on either sets
  // the stream's fail state.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string read_test_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace qm::test

#pragma once

#include <filesystem>
#include <string>

namespace qm::test {

// A fresh folder under $TMPDIR (or /tmp), removed with its content when the object goes away.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::filesystem::path operator/(const std::string& name) const {
    return std::filesystem::path(path_) / name;
  }

 private:
  std::string path_;
};

// Writes `bytes` to `path`, failing the test on error.
void write_test_file(const std::string& path, const std::string& bytes);

// Reads a whole file; writes one, making its parent folders (both throw on failure).
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace qm::test

#pragma once

#include <filesystem>
#include <string>

namespace qm::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object goes away.
// Use it as a data root or for any file a test writes. Its name is "qm-<label>-" and six random
// characters.
class TempDir {
 public:
  TempDir() : TempDir("test") {}
  explicit TempDir(const std::string& label);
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

// Writes `bytes` to `path`, making its parent folders; throws on failure.
void write_test_file(const std::filesystem::path& path, const std::string& bytes);
// Reads a whole file; throws on failure.
std::string read_test_file(const std::filesystem::path& path);

}  // namespace qm::test

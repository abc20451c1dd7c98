#pragma once

#include <filesystem>
#include <string>

namespace qm::test {

// A fresh folder under the system temp folder, removed with everything in it when the object goes.
// Use it as a data root or for any file a test writes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Reads a whole file; writes one, making its parent folders.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace qm::test

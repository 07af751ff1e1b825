// Paths and scratch folders for tests.
#pragma once

#include <filesystem>
#include <string>

namespace qh::test {

// The source tree (for fixtures) and the build tree, as ctest passes them.
std::filesystem::path sourceDir();
std::filesystem::path binaryDir();

// A fresh, empty folder under the build tree's scratch area, removed when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating its folders.
void writeBytes(const std::filesystem::path& file, const std::string& bytes);
std::string readBytes(const std::filesystem::path& file);

}  // namespace qh::test

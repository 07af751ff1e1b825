/*
 * Helpers that give tests their folders and file bytes: the source and build trees come from the
 * environment, and each ScratchDir makes its own empty folder under the build tree and deletes it
 * again. writeBytes and readBytes move whole files as raw bytes for tests to set up and check.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qh::test {

static std::filesystem::path envPath(const char* name, const std::filesystem::path& fallback) {
  const char* v = std::getenv(name);
  // An unset or empty variable falls back, so a plain run from the build folder still works.
  if (!v || !*v) return fallback;
#ifdef _WIN32
  // Under Wine, ctest hands us Unix paths; Wine maps "/" as drive Z:.
  std::string s = v;
  if (!s.empty() && s[0] == '/') s = "Z:" + s;
  return std::filesystem::path(s);
#else
  return std::filesystem::path(v);
#endif
}

std::filesystem::path sourceDir() { return envPath("QH_SOURCE_DIR", std::filesystem::current_path()); }
std::filesystem::path binaryDir() { return envPath("QH_BINARY_DIR", std::filesystem::current_path()); }

ScratchDir::ScratchDir(const std::string& name) {
  std::random_device rd;
  std::ostringstream id;
  // Two draws from the random device, written in hex, keep folders of the same name apart when
  // tests run side by side.
  id << name << "-" << std::hex << rd() << rd();
  path_ = binaryDir() / "scratch" / id.str();
  // Clears any folder left from an earlier run, so the folder always starts empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing; setting QH_KEEP_SCRATCH to anything
  // leaves the folder for inspection.
  if (!std::getenv("QH_KEEP_SCRATCH")) std::filesystem::remove_all(path_, ec);
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + file.string());
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace qh::test

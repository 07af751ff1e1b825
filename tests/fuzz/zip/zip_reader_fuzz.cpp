// libFuzzer target: the ZIP reader on arbitrary bytes. Opening and extracting every entry must
// end with success or an error, never a crash, a hang or a write outside the target folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/zip_reader.h"

namespace fs = std::filesystem;

static const fs::path& workDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qh-zip-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d / "out");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(workDir(), ec);
    });
    return d;
  }();
  return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path archive = workDir() / "in.zip";
  const fs::path out = workDir() / "out";
  if (std::FILE* f = std::fopen(archive.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  qh::zip::Reader reader;
  if (reader.open(archive)) {
    for (size_t i = 0; i < reader.count() && i < 64; ++i) {
      (void)reader.entry(i).name.size();
      (void)reader.extractToFile(i, out / "entry.bin");  // a damaged entry is what the fuzzer is after
    }
  }
  reader.close();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(out, ec)) fs::remove_all(e.path(), ec);
  // Anything beside the two known names means an entry escaped its folder.
  for (const auto& e : fs::directory_iterator(workDir(), ec))
    if (e.path().filename() != "in.zip" && e.path().filename() != "out") __builtin_trap();
  return 0;
}

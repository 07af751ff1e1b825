// Command-line front end of the ZIP writer and reader for bench/zip_bench.sh.
//   zip_bench_tool create ARCHIVE FOLDER [THREADS]   every file under FOLDER, by bare name, sorted
//   zip_bench_tool extract ARCHIVE FOLDER            every entry into FOLDER
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "archive/zip_reader.h"
#include "archive/zip_writer.h"

namespace fs = std::filesystem;

static int create(const fs::path& archive, const fs::path& folder, unsigned threads) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path());
  // Sorting the full paths makes the entry order independent of the order the directory walk
  // returns files in.
  std::sort(files.begin(), files.end());
  std::vector<qh::zip::WriteEntry> entries;
  // Entries are named by bare file name, so files with the same name in different subfolders go in
  // under one name.
  for (const auto& f : files) entries.push_back({f, qh::fromUtf8(f.filename().string())});
  qh::zip::WriteOptions options;
  options.threads = threads;
  // The returned result converts to true on success; otherwise its error text is printed and the
  // exit code is 1.
  const qh::Result<> r = qh::zip::writeArchive(archive, entries, options);
  if (!r) std::fprintf(stderr, "%s\n", qh::toUtf8(r.error()).c_str());
  return r ? 0 : 1;
}

static int extract(const fs::path& archive, const fs::path& folder) {
  qh::zip::Reader reader;
  if (!reader.open(archive)) {
    std::fprintf(stderr, "%s\n", qh::toUtf8(reader.error()).c_str());
    return 1;
  }
  // The target folder is created first, so a missing folder is not an error.
  fs::create_directories(folder);
  // Entries are extracted in index order, and the first failure stops the loop; files already
  // extracted are left in place.
  for (size_t i = 0; i < reader.count(); ++i) {
    if (!reader.extractAt(i, folder)) {
      std::fprintf(stderr, "%s\n", qh::toUtf8(reader.error()).c_str());
      return 1;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  // Without a fifth argument the thread count is 0, as is any text that atoi cannot read;
  // arguments after the fifth are ignored.
  if (argc >= 4 && std::strcmp(argv[1], "create") == 0)
    return create(argv[2], argv[3], argc >= 5 ? unsigned(std::atoi(argv[4])) : 0);
  if (argc == 4 && std::strcmp(argv[1], "extract") == 0) return extract(argv[2], argv[3]);
  std::fprintf(stderr, "usage: zip_bench_tool create ARCHIVE FOLDER [THREADS] | extract ARCHIVE FOLDER\n");
  return 2;
}

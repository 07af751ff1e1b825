// ZIP64: one archive that needs every ZIP64 record at once: an entry over 4 GiB (sizes),
// entries that start beyond 4 GiB (offsets) and more than 65535 entries (count).
#include <gtest/gtest.h>

#include <fstream>

#include "archive/zip_reader.h"
#include "support/result_check.h"
#include "archive/zip_writer.h"
#include "support/test_paths.h"
#include "unit/zip/zip_test_util.h"

namespace qh::zip {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kBigSize = 4096 * kMiB + 80 * kMiB + 12345;
constexpr size_t kManyEntries = 70000;

// A megabyte of random bytes repeated: its period is far beyond Deflate's 32 KiB window, so the
// file does not compress and the archive itself grows past 4 GiB.
void writeBigFile(const fs::path& path) {
  const std::string chunk = test::randomBytes(kMiB, 64);
  std::ofstream f(path, std::ios::binary);
  for (uint64_t left = kBigSize; left > 0;) {
    size_t n = size_t(std::min<uint64_t>(left, chunk.size()));
    f.write(chunk.data(), std::streamsize(n));
    left -= n;
  }
  ASSERT_TRUE(f.good());
}

TEST(Zip64, SizesOffsetsAndCountBeyondTheClassicLimits) {
  ScratchDir dir("zip64");
  writeBigFile(dir / "big.bin");
  writeBytes(dir / "after.txt", test::sampleText(100000, 5));
  writeBytes(dir / "e.txt", "entry");
  std::vector<WriteEntry> entries = {{dir / "big.bin", u"big.bin"}, {dir / "after.txt", u"after.txt"}};
  for (size_t i = 0; i < kManyEntries; ++i) entries.push_back({dir / "e.txt", u"e.txt"});
  entries.push_back({dir / "after.txt", u"last.txt"});
  fs::path archive = dir / "big.zip";
  Result<> r = writeArchive(archive, entries);
  ASSERT_TRUE(r.ok()) << toUtf8(r.error());
  fs::remove(dir / "big.bin");
  EXPECT_GT(fs::file_size(archive), kBigSize);

  Reader reader;
  ASSERT_TRUE(test::succeeded(reader.open(archive)));
  ASSERT_EQ(reader.count(), entries.size());
  EXPECT_EQ(reader.entry(0).size, kBigSize);
  EXPECT_GT(reader.entry(0).compressedSize, kBigSize);
  fs::path out = dir / "out";
  fs::create_directories(out);
  // The reader checks the CRC-32 of what it writes against the one computed from the source.
  uint64_t lastProgress = 0;
  ASSERT_TRUE(test::succeeded(reader.extractToFile(0, out / "big.bin", [&](uint64_t n) { lastProgress = n; })));
  EXPECT_EQ(lastProgress, kBigSize);
  EXPECT_EQ(fs::file_size(out / "big.bin"), kBigSize);
  fs::remove(out / "big.bin");
  ASSERT_TRUE(test::succeeded(reader.extractToFile(1, out / "after.txt")));
  ASSERT_TRUE(test::succeeded(reader.extractToFile(entries.size() - 1, out / "last.txt")));
  ASSERT_TRUE(test::succeeded(reader.extractToFile(kManyEntries, out / "e.txt")));
  EXPECT_EQ(readBytes(out / "last.txt"), readBytes(dir / "after.txt"));
  EXPECT_EQ(readBytes(out / "e.txt"), "entry");

#ifndef _WIN32
  std::string log;
  EXPECT_EQ(test::runCommand("unzip -tq " + test::shellQuote(archive), &log), 0) << log;
  EXPECT_EQ(test::runCommand("7zz t -bd " + test::shellQuote(archive), &log), 0) << log;
  fs::path tool = test::sourceDir() / "tests/unit/zip/zip_tool.py";
  EXPECT_EQ(test::runCommand("python3 " + test::shellQuote(tool) + " check " + test::shellQuote(archive) +
                                 " | tail -n 1", &log), 0);
  EXPECT_EQ(log, "testzip ok\n");
#endif
}

}  // namespace
}  // namespace qh::zip

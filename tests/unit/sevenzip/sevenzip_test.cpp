// The 7z reader and writer, checked against 7-Zip itself (7zz, natively): 7zz reads what we
// write, we read what 7zz writes with the settings that matter, adding keeps and replaces
// entries, and damaged archives give errors instead of crashes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "archive/sevenzip_format.h"
#include "archive/sevenzip_reader.h"
#include "archive/sevenzip_writer.h"
#include "base/text.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
using namespace qh::sevenzip;
using qh::test::readBytes;
using qh::test::ScratchDir;
using qh::test::writeBytes;

namespace {

// Collects every entry's bytes by name.
class MemorySink : public Sink {
 public:
  // Bytes are collected per UTF-8 entry name; current holds the name of the entry being written.
  std::map<std::string, std::string> files;
  // This must be set before extract is called, because begin looks up each entry's name through
  // it.
  const Archive* archive = nullptr;
  std::string current;
  Result begin(uint32_t index) override {
    current = qh::toUtf8(std::u16string(archive->entry(index).name));
    // Clearing makes a name that is met again start over instead of appending to earlier bytes.
    files[current].clear();
    return Result::Ok;
  }
  Result write(const uint8_t* data, size_t size) override {
    files[current].append(reinterpret_cast<const char*>(data), size);
    return Result::Ok;
  }
  Result end(uint32_t, Result status) override {
    // A failed entry is dropped, so files holds only entries that ended with Ok; the sink itself
    // always answers Ok.
    if (status != Result::Ok) files.erase(current);
    return Result::Ok;
  }
};

struct ReadOutcome {
  // Both results start as NotArchive, so when open fails, extract is reported as not Ok too.
  Result open = Result::NotArchive;
  Result extract = Result::NotArchive;
  std::map<std::string, std::string> files;
};

// Reads the archive from memory and extracts only when open succeeded.
ReadOutcome readArchive(const std::string& bytes) {
  ReadOutcome out;
  MemoryInput input(bytes.data(), bytes.size());
  Archive a;
  out.open = a.open(input);
  if (out.open != Result::Ok) return out;
  MemorySink sink;
  sink.archive = &a;
  out.extract = a.extract(sink);
  out.files = std::move(sink.files);
  return out;
}

std::string text(size_t size) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the readme\r\n";
  s.resize(size);
  return s;
}

std::string noise(size_t size, unsigned seed) {
  // The seeded generator makes the same seed give the same bytes, so tests can build the expected
  // contents again with a fresh call.
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// Looks like x86 code to the branch filter: calls and jumps with small relative targets.
std::string code(size_t size) {
  // The fixed seed makes every call with the same size return the same bytes, which
  // AddingKeepsEntriesAndTheLaterFileOfANameWins relies on.
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < size) {
    s += char(0xE8 + (rng() & 1));
    int32_t rel = int32_t(rng() % 4096) - 2048;
    // The offset rel lies in [-2048, 2047] and is appended least significant byte first, after an
    // opening byte of 0xE8 or 0xE9.
    for (int i = 0; i < 4; ++i) s += char(uint32_t(rel) >> (8 * i));
    // Between 0 and 11 filler bytes are picked from the ten-byte table.
    for (unsigned k = rng() % 12; k > 0; --k) s += char("\x55\x89\xE5\x83\xEC\x8B\x45\x08\xC3\x90"[rng() % 10]);
  }
  s.resize(size);
  return s;
}

// std::system returns the shell's raw status; tests compare it with 0 or decode it with WIFEXITED.
int run(const std::string& command) { return std::system(command.c_str()); }

// Single quotes make a path with spaces reach the shell as one word.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

#ifdef _WIN32
#define SKIP_WITHOUT_7ZZ() GTEST_SKIP() << "7zz runs only natively"
#else
// A bare if, so it must stand as its own statement; 7zz run without arguments exits non-zero when
// it cannot be found.
#define SKIP_WITHOUT_7ZZ() \
  if (run("7zz > /dev/null 2>&1") != 0) GTEST_SKIP() << "7zz is not installed"
#endif

const std::map<std::string, std::string>& sampleFiles() {
  // Built once and shared by every test: compressible text, code-like bytes, noise, an empty file,
  // a one-line file and a non-ASCII name with spaces.
  static const std::map<std::string, std::string> files = {
      {"readme.txt", text(300000)},
      {"setup.exe", code(200000)},
      {"payload.bin", noise(150000, 1)},
      {"empty.txt", ""},
      {"tiny.ini", "[setup]\r\n"},
      {"name with spaces \xC3\xA4.txt", text(1000)},
  };
  return files;
}

void writeSamples(const fs::path& folder, const std::map<std::string, std::string>& files) {
  // u8path turns the UTF-8 map key into the right file name on every platform.
  for (const auto& [name, bytes] : files) writeBytes(folder / fs::u8path(name), bytes);
}

}  // namespace

// --- 7zz writes, we read ---

struct SevenZipSettings {
  const char* label;
  const char* switches;
};

class ReadsSevenZip : public testing::TestWithParam<SevenZipSettings> {};

TEST_P(ReadsSevenZip, EveryEntryComesOutByteForByte) {
  SKIP_WITHOUT_7ZZ();
  ScratchDir dir("7z-read");
  // A copy, because this test adds large.txt.
  auto files = sampleFiles();
  files["large.txt"] = text(5 << 20) + noise(300000, 2);  // several LZMA2 chunks, stored ones too
  writeSamples(dir / "in", files);
  fs::path archive = dir / "a.7z";
  // Running in "in" and adding "." stores entries under their bare names, matching the map keys;
  // -bso0 -bsp0 silence 7zz's output and progress.
  ASSERT_EQ(0, run("cd " + quoted(dir / "in") + " && 7zz a -bso0 -bsp0 " + GetParam().switches + " " +
                   quoted(archive) + " . > /dev/null"));
  ReadOutcome r = readArchive(readBytes(archive));
  ASSERT_EQ(Result::Ok, r.open);
  ASSERT_EQ(Result::Ok, r.extract);
  // An equal count also rules out extra entries, because MemorySink keeps only entries that
  // finished.
  ASSERT_EQ(files.size(), r.files.size());
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(r.files.count(name));
    // Comparing with == inside EXPECT_TRUE keeps megabyte-long strings out of the failure message.
    EXPECT_TRUE(r.files[name] == bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReadsSevenZip,
    testing::Values(SevenZipSettings{"Default", ""}, SevenZipSettings{"DefaultPlainHeader", "-mhc=off"},
                    SevenZipSettings{"Lzma", "-m0=LZMA"}, SevenZipSettings{"LzmaPlainHeader", "-m0=LZMA -mhc=off"},
                    SevenZipSettings{"Copy", "-m0=Copy"}, SevenZipSettings{"CopyPlainHeader", "-m0=Copy -mhc=off"},
                    SevenZipSettings{"BranchFilter", "-mf=BCJ"},
                    SevenZipSettings{"SmallDictionary", "-m0=LZMA2:d=64k -mf=BCJ"},
                    SevenZipSettings{"NotSolid", "-ms=off"}, SevenZipSettings{"Fastest", "-mx=1"},
                    SevenZipSettings{"Ultra", "-mx=9"}),
    [](const testing::TestParamInfo<SevenZipSettings>& info) { return std::string(info.param.label); });

// --- we write, 7zz reads ---

TEST(SevenZipWriter, SevenZipTestsAndExtractsOurArchive) {
  SKIP_WITHOUT_7ZZ();
  ScratchDir dir("7z-write");
  const auto& files = sampleFiles();
  writeSamples(dir / "in", files);
  std::vector<fs::path> inputs;
  // The inputs come in map order, sorted by name.
  for (const auto& [name, bytes] : files) inputs.push_back(dir / "in" / fs::u8path(name));
  fs::path archive = dir / "ours.7z";
  qh::Result<> added = addToArchive(archive, inputs);
  ASSERT_TRUE(added.ok()) << qh::toUtf8(added.error());
  // "7zz t" checks every entry's CRC; x then extracts to the folder named straight after -o.
  EXPECT_EQ(0, run("7zz t " + quoted(archive) + " > /dev/null"));
  ASSERT_EQ(0, run("7zz x -bso0 -bsp0 -o" + quoted(dir / "out") + " " + quoted(archive)));
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(readBytes(dir / "out" / fs::u8path(name)) == bytes);
  }
  // The incompressible file went into a Copy folder of its own, the program into an LZMA folder
  // behind the branch filter, the rest into one LZMA folder.
  ASSERT_EQ(0, run("7zz l -slt " + quoted(archive) + " > " + quoted(dir / "list.txt")));
  std::string list = readBytes(dir / "list.txt");
  // Finds the entry's "Path = " line in the -slt listing and then the next "Method = " line; m + 9
  // skips the nine characters of "Method = ", so the rest of that line comes back, or "(missing)"
  // when the path is absent.
  auto methodOf = [&](const std::string& name) {
    size_t at = list.find("Path = " + name + "\n");
    if (at == std::string::npos) return std::string("(missing)");
    size_t m = list.find("Method = ", at);
    return list.substr(m + 9, list.find('\n', m) - m - 9);
  };
  EXPECT_EQ("Copy", methodOf("payload.bin"));
  // rfind(prefix, 0) == 0 means the method starts with "LZMA:".
  EXPECT_EQ(0u, methodOf("readme.txt").rfind("LZMA:", 0));
  EXPECT_EQ(std::string::npos, methodOf("readme.txt").find("BCJ"));
  EXPECT_NE(std::string::npos, methodOf("setup.exe").find("BCJ")) << methodOf("setup.exe");
  EXPECT_NE(std::string::npos, methodOf("setup.exe").find("LZMA:")) << methodOf("setup.exe");
}

TEST(SevenZipWriter, OurReaderReadsOurArchive) {
  ScratchDir dir("7z-roundtrip");
  const auto& files = sampleFiles();
  writeSamples(dir / "in", files);
  std::vector<fs::path> inputs;
  for (const auto& [name, bytes] : files) inputs.push_back(dir / "in" / fs::u8path(name));
  fs::path archive = dir / "ours.7z";
  qh::Result<> added = addToArchive(archive, inputs);
  ASSERT_TRUE(added.ok()) << qh::toUtf8(added.error());
  ReadOutcome r = readArchive(readBytes(archive));
  ASSERT_EQ(Result::Ok, r.open);
  ASSERT_EQ(Result::Ok, r.extract);
  // Comparing the whole map checks the names, the count and every byte at once.
  EXPECT_TRUE(r.files == files);
}

TEST(SevenZipWriter, AddingKeepsEntriesAndTheLaterFileOfANameWins) {
  ScratchDir dir("7z-add");
  writeBytes(dir / "one/setup.ini", "old ini");
  writeBytes(dir / "one/setup.exe", code(50000));
  writeBytes(dir / "two/setup.ini", "new ini");
  writeBytes(dir / "two/SETUP.QHS", noise(70000, 3));
  writeBytes(dir / "three/setup.qhs", noise(60000, 4));
  // The extension is not ".7z"; addToArchive writes the file under whatever name it is given.
  fs::path archive = dir / "demo.7za";
  ASSERT_TRUE(addToArchive(archive, {dir / "one/setup.ini", dir / "one/setup.exe"}).ok());
  // SETUP.QHS and then setup.qhs are added in one call; they are one name without case, so the
  // second one replaces the first.
  qh::Result<> second = addToArchive(archive, {dir / "two/setup.ini", dir / "two/SETUP.QHS", dir / "three/setup.qhs"});
  ASSERT_TRUE(second.ok()) << qh::toUtf8(second.error());
  ReadOutcome r = readArchive(readBytes(archive));
  ASSERT_EQ(Result::Ok, r.extract);
  std::map<std::string, std::string> expected = {
      {"setup.ini", "new ini"}, {"setup.exe", code(50000)}, {"SETUP.QHS", noise(60000, 4)}};
  // Names compare without case: the later file replaces the earlier one of the same name.
  EXPECT_EQ(3u, r.files.size());
  EXPECT_TRUE(r.files["setup.ini"] == expected["setup.ini"]);
  EXPECT_TRUE(r.files["setup.exe"] == expected["setup.exe"]);
  // The entry is looked up as "setup.qhs", the later file's spelling, and holds that file's bytes.
  EXPECT_TRUE(r.files["setup.qhs"] == expected["SETUP.QHS"]);
#ifndef _WIN32
  if (run("7zz > /dev/null 2>&1") == 0) {
    EXPECT_EQ(0, run("7zz t " + quoted(archive) + " > /dev/null"));
  }
#endif
}

TEST(SevenZipWriter, FailureLeavesTheOldArchiveAsItWas) {
  ScratchDir dir("7z-fail");
  writeBytes(dir / "a.txt", "a");
  fs::path archive = dir / "x.7z";
  ASSERT_TRUE(addToArchive(archive, {dir / "a.txt"}).ok());
  std::string before = readBytes(archive);
  // A missing input fails, names the file in its error, and leaves the earlier archive unchanged
  // byte for byte.
  qh::Result<> r = addToArchive(archive, {dir / "missing.txt"});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(std::u16string::npos, r.error().find(u"missing.txt"));
  EXPECT_TRUE(readBytes(archive) == before);
  writeBytes(dir / "not.7z", "this is no archive at all, just text");
  // A file that is no archive is refused and left as it was.
  r = addToArchive(dir / "not.7z", {dir / "a.txt"});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ("this is no archive at all, just text", readBytes(dir / "not.7z"));
  size_t leftovers = 0;
  // No file with ".tmp" in its name may be left behind; each bool adds 0 or 1.
  for (const auto& e : fs::directory_iterator(dir.path())) leftovers += e.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(0u, leftovers);
}

// A solid folder large enough to be cut into blocks: LZMA2, the same bytes on one thread as on
// two, read back by our reader and by 7-Zip. The noise in the middle makes copy chunks.
TEST(SevenZipWriter, LargeSolidFolderIsLzma2AndIndependentOfThreads) {
  ScratchDir dir("7z-lzma2");
  // About 17 MiB of text with 300000 bytes of noise in the middle.
  const std::string payload = text(9 << 20) + noise(300000, 9) + text(8 << 20);
  writeBytes(dir / "setup.qhs", payload);
  writeBytes(dir / "setup.ini", "[setup]\r\n");
  std::string bytes[2];
  for (unsigned threads : {1u, 2u}) {
    AddOptions options;
    options.threads = threads;
    const fs::path archive = dir / ("t" + std::to_string(threads) + ".7z");
    qh::Result<> added = addToArchive(archive, {dir / "setup.ini", dir / "setup.qhs"}, options);
    ASSERT_TRUE(added.ok()) << qh::toUtf8(added.error());
    // Threads 1 and 2 go to slots 0 and 1.
    bytes[threads - 1] = readBytes(archive);
  }
  EXPECT_TRUE(bytes[0] == bytes[1]);
  // The output must be under a quarter of the input.
  EXPECT_LT(bytes[0].size(), payload.size() / 4);
  ReadOutcome r = readArchive(bytes[0]);
  ASSERT_EQ(Result::Ok, r.open);
  ASSERT_EQ(Result::Ok, r.extract);
  EXPECT_TRUE(r.files["setup.qhs"] == payload);
#ifndef _WIN32
  if (run("7zz > /dev/null 2>&1") != 0) return;
  EXPECT_EQ(0, run("7zz t " + quoted(dir / "t1.7z") + " > /dev/null"));
  ASSERT_EQ(0, run("7zz l -slt " + quoted(dir / "t1.7z") + " > " + quoted(dir / "list.txt")));
  EXPECT_NE(std::string::npos, readBytes(dir / "list.txt").find("Method = LZMA2:"));
#endif
}

TEST(SevenZipWriter, CompressibilityIsDecidedBySamples) {
  ScratchDir dir("7z-sample");
  // Text and code count as compressible, noise does not.
  writeBytes(dir / "text.txt", text(500000));
  writeBytes(dir / "random.bin", noise(500000, 5));
  writeBytes(dir / "code.exe", code(500000));
  EXPECT_TRUE(looksCompressible(dir / "text.txt"));
  EXPECT_TRUE(looksCompressible(dir / "code.exe"));
  EXPECT_FALSE(looksCompressible(dir / "random.bin"));
  // A ZIP payload: deflated data, then a directory of names that compresses very well.
  std::string names;
  // Entries are appended until the names reach 90000 bytes.
  for (int i = 0; names.size() < 90000; ++i) names += "PK\x01\x02 docs/page" + std::to_string(i) + ".txt";
  writeBytes(dir / "payload.zip", noise(700000, 6) + names);
  // Although the tail of names compresses well, the 700000 bytes of noise in front make the file
  // count as incompressible.
  EXPECT_FALSE(looksCompressible(dir / "payload.zip"));
}

// --- damage ---

// The table-driven CRC against the bit-by-bit definition, at every length and start offset
// around the four-byte steps, and carried on across calls.
TEST(SevenZipCrc, MatchesTheBitwiseDefinition) {
  // The definition of reflected CRC-32: polynomial 0xEDB88320, start value all ones and a final
  // inversion; 0u - (c & 1) is all ones only when the low bit is set, so the polynomial is XORed
  // in only then.
  auto bitwise = [](const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
  };
  // 0xCBF43926 is the standard CRC-32 check value for "123456789", and no bytes give 0.
  EXPECT_EQ(0xCBF43926u, qh::sevenzip::crc32("123456789", 9));
  EXPECT_EQ(0u, qh::sevenzip::crc32("", 0));
  std::mt19937 rng(5);
  uint8_t bytes[64];
  for (uint8_t& b : bytes) b = uint8_t(rng());
  // Starting at offsets 0 to 3 moves the data across every four-byte alignment; n runs up to 64 -
  // start.
  for (size_t start = 0; start < 4; ++start) {
    for (size_t n = 0; start + n <= sizeof bytes; ++n) {
      const uint8_t* p = bytes + start;
      ASSERT_EQ(bitwise(p, n), qh::sevenzip::crc32(p, n)) << start << " " << n;
      // The CRC of the first n/3 bytes is carried into the call for the rest; for n = 10 that is 3
      // bytes and then 7, and the result must equal one call over all 10.
      ASSERT_EQ(bitwise(p, n), qh::sevenzip::crc32(qh::sevenzip::crc32(p, n / 3), p + n / 3, n - n / 3)) << n;
    }
  }
}

TEST(SevenZipReader, DamagedArchivesGiveErrorsNotCrashes) {
  ScratchDir dir("7z-damage");
  writeBytes(dir / "a.txt", text(40000));
  writeBytes(dir / "b.bin", noise(20000, 6));
  fs::path archive = dir / "x.7z";
  ASSERT_TRUE(addToArchive(archive, {dir / "a.txt", dir / "b.bin"}).ok());
  const std::string good = readBytes(archive);
  ASSERT_EQ(Result::Ok, readArchive(good).extract);

  // Truncation anywhere: the headers are at the end, so every cut loses them.
  for (size_t cut : {size_t(0), size_t(6), size_t(31), size_t(32), good.size() / 2, good.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_NE(Result::Ok, readArchive(good.substr(0, cut)).open);
  }
  // A flipped byte in the data, in the packed header, in the signature header.
  std::mt19937 rng(11);
  for (size_t at : {size_t(10), size_t(40), size_t(100), good.size() / 2, good.size() - 30, good.size() - 5}) {
    SCOPED_TRACE(at);
    std::string bad = good;
    // XOR with 0x5A flips four bits of one byte; then either open or extract must fail.
    bad[at] = char(bad[at] ^ 0x5A);
    ReadOutcome r = readArchive(bad);
    EXPECT_TRUE(r.open != Result::Ok || r.extract != Result::Ok);
  }
  // Random flips: whatever happens, no crash, and never Ok with wrong bytes.
  for (int round = 0; round < 300; ++round) {
    std::string bad = good;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= char(1 << (rng() % 8));
    ReadOutcome r = readArchive(bad);
    if (r.open == Result::Ok && r.extract == Result::Ok) {
      EXPECT_TRUE(r.files["a.txt"] == text(40000));
      EXPECT_TRUE(r.files["b.bin"] == noise(20000, 6));
    }
  }
}

TEST(SevenZipReader, ArchiveBehindOtherBytesOpensAtItsOffset) {
  ScratchDir dir("7z-offset");
  writeBytes(dir / "a.txt", "hello");
  fs::path archive = dir / "x.7z";
  ASSERT_TRUE(addToArchive(archive, {dir / "a.txt"}).ok());
  std::string bytes = "MZ stub and config block" + readBytes(archive);
  MemoryInput input(bytes.data(), bytes.size());
  Archive a;
  // The prefix "MZ stub and config block" is 24 bytes long, so the signature is found only at
  // offset 24.
  EXPECT_EQ(Result::NotArchive, a.open(input, 0));
  ASSERT_EQ(Result::Ok, a.open(input, 24));
  MemorySink sink;
  sink.archive = &a;
  ASSERT_EQ(Result::Ok, a.extract(sink));
  EXPECT_EQ("hello", sink.files["a.txt"]);
}

// --- the 7zr program ---

#ifndef _WIN32
TEST(SevenZipProgram, UsageErrorsAndSuccess) {
  fs::path tool = qh::test::binaryDir() / "src/tools/7zr/7zr";
  ScratchDir dir("7zr");
  writeBytes(dir / "f.txt", "x");
  // stdout and stderr go to files that are overwritten on each call; a run killed by a signal
  // gives -1.
  auto status = [&](const std::string& args) {
    int s = run(quoted(tool) + " " + args + " > " + quoted(dir / "out.txt") + " 2> " + quoted(dir / "err.txt"));
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  // With no arguments the tool prints its usage and exits with 0.
  EXPECT_EQ(0, status(""));
  EXPECT_NE(std::string::npos, readBytes(dir / "out.txt").find("Usage: 7zr a ARCHIVE FILE..."));
  // The "x" command, "a" without files and "a" with a missing file must all fail.
  EXPECT_NE(0, status("x " + quoted(dir / "a.7z") + " " + quoted(dir / "f.txt")));
  EXPECT_NE(0, status("a " + quoted(dir / "a.7z")));
  EXPECT_NE(0, status("a " + quoted(dir / "a.7z") + " " + quoted(dir / "nothing.txt")));
  EXPECT_NE(std::string::npos, readBytes(dir / "err.txt").find("nothing.txt"));
  // None of the failed runs may leave an archive behind.
  EXPECT_FALSE(fs::exists(dir / "a.7z"));
  EXPECT_EQ(0, status("a " + quoted(dir / "a.7z") + " " + quoted(dir / "f.txt")));
  EXPECT_TRUE(readBytes(dir / "err.txt").empty());
  ReadOutcome r = readArchive(readBytes(dir / "a.7z"));
  EXPECT_EQ("x", r.files["f.txt"]);
}

// SOURCE_DATE_EPOCH, which the Windows builder's environment hands on to 7zr.exe: the same file
// written at two times gives the same archive; a value that is no number is refused.
TEST(SevenZipProgram, SourceDateEpochClampsTheTimes) {
  fs::path tool = qh::test::binaryDir() / "src/tools/7zr/7zr";
  ScratchDir dir("7zr-epoch");
  auto pack = [&](const std::string& epoch, const std::string& archive) {
    writeBytes(dir / "f.txt", "same bytes");
    // Each run sets a different modification time, now plus the length of the archive name in
    // seconds: 4 for "a.7z", 5 for "bb.7z" and 6 for "ccc.7z".
    fs::last_write_time(dir / "f.txt", fs::file_time_type::clock::now() + std::chrono::seconds(archive.size()));
    int s = run("SOURCE_DATE_EPOCH=" + epoch + " " + quoted(tool) + " a " + quoted(dir / archive) + " " +
                quoted(dir / "f.txt") + " 2> " + quoted(dir / "err.txt"));
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  ASSERT_EQ(0, pack("1700000000", "a.7z"));
  ASSERT_EQ(0, pack("1700000000", "bb.7z"));
  // With the same epoch, different file times still give identical archives.
  EXPECT_TRUE(readBytes(dir / "a.7z") == readBytes(dir / "bb.7z"));
  // An empty value is accepted, but the archive then differs from a.7z, so the file's own time
  // reaches the archive.
  ASSERT_EQ(0, pack("", "ccc.7z"));
  EXPECT_FALSE(readBytes(dir / "a.7z") == readBytes(dir / "ccc.7z")) << "without it the file keeps its own time";
  // A value that is not a number exits with 2 and writes no archive.
  EXPECT_EQ(2, pack("yesterday", "d.7z"));
  EXPECT_NE(std::string::npos, readBytes(dir / "err.txt").find("SOURCE_DATE_EPOCH must be a number of seconds"));
  EXPECT_FALSE(fs::exists(dir / "d.7z"));
}
#endif

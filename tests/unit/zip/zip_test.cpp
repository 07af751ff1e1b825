// The payload archive: our writer checked by outside readers, our reader checked on outside
// writers, and both on damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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

fs::path u8path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// A payload like a real one: a multi-block text file (exercises the block joins), a multi-block
// file that does not compress, small files, an empty file, a non-ASCII name and the same name
// twice from two folders.
struct Payload {
  std::vector<WriteEntry> entries;
  std::vector<std::string> contents;

  explicit Payload(const ScratchDir& dir) {
    add(dir, "docs/manual.txt", "manual.txt", test::sampleText(3'300'000, 1));
    add(dir, "media/intro.bin", "intro.bin", test::randomBytes(2'200'000, 2));
    add(dir, "a/readme.txt", "readme.txt", "first readme\r\n");
    add(dir, "empty.dat", "empty.dat", "");
    add(dir, "b/readme.txt", "readme.txt", "second readme, a little longer\r\n");
    add(dir, "names/\xC3\x9C" "bersicht \xE2\x82\xAC.txt", "\xC3\x9C" "bersicht \xE2\x82\xAC.txt",
        test::sampleText(5000, 3));
    add(dir, "tiny.cfg", "tiny.cfg", "x");
  }

  void add(const ScratchDir& dir, const std::string& rel, const std::string& name, const std::string& bytes) {
    fs::path p = dir.path() / "src" / u8path(rel);
    writeBytes(p, bytes);
    entries.push_back({p, fromUtf8(name)});
    contents.push_back(bytes);
  }
};

WriteOptions withThreads(unsigned threads) {
  WriteOptions o;
  o.threads = threads;
  return o;
}

TEST(ZipWriter, RoundTripsThroughOurReader) {
  ScratchDir dir("zip-roundtrip");
  Payload payload(dir);
  fs::path archive = dir / "setup.qhs";
  Result<> r = writeArchive(archive, payload.entries);
  ASSERT_TRUE(r.ok()) << toUtf8(r.error());
  EXPECT_FALSE(fs::exists(dir / "setup.qhs.part"));

  Reader reader;
  ASSERT_TRUE(test::succeeded(reader.open(archive)));
  ASSERT_EQ(reader.count(), payload.entries.size());
  for (size_t i = 0; i < reader.count(); ++i) {
    SCOPED_TRACE(toUtf8(payload.entries[i].name));
    EXPECT_EQ(reader.entry(i).name, payload.entries[i].name);
    EXPECT_EQ(reader.entry(i).size, payload.contents[i].size());
    fs::path out = dir / ("out" + std::to_string(i));
    fs::create_directories(out);
    const fs::path file = out / u8path(toUtf8(payload.entries[i].name));
    ASSERT_TRUE(test::succeeded(reader.extractToFile(i, file)));
    EXPECT_EQ(readBytes(file), payload.contents[i]);
  }
  // The data that does not compress is stored, never expanded beyond a few bytes per block.
  EXPECT_LE(reader.entry(1).compressedSize, reader.entry(1).size + 200);
  EXPECT_LT(reader.entry(0).compressedSize, reader.entry(0).size / 3);
  const Result<> missing = reader.extractToFile(reader.count(), dir / "missing.txt");
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

TEST(ZipWriter, OutputDoesNotDependOnThreadCount) {
  ScratchDir dir("zip-threads");
  Payload payload(dir);
  std::string reference;
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    fs::path archive = dir / ("t" + std::to_string(threads) + ".zip");
    ASSERT_TRUE(writeArchive(archive, payload.entries, withThreads(threads)).ok());
    std::string bytes = readBytes(archive);
    if (reference.empty())
      reference = bytes;
    else
      EXPECT_TRUE(bytes == reference) << "archive differs from the one-thread archive";
  }
}

TEST(ZipWriter, ReportsProgressPerEntryAndBytes) {
  ScratchDir dir("zip-progress");
  Payload payload(dir);
  uint64_t total = 0;
  for (auto& c : payload.contents) total += c.size();
  std::vector<WriteProgress> calls;
  WriteOptions o;
  o.progress = [&](const WriteProgress& p) { calls.push_back(p); };
  ASSERT_TRUE(writeArchive(dir / "p.zip", payload.entries, o).ok());
  ASSERT_FALSE(calls.empty());
  std::set<size_t> seen;
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].bytesTotal, total);
    if (i > 0) {
      EXPECT_GE(calls[i].bytesDone, calls[i - 1].bytesDone);
      EXPECT_GE(calls[i].entryIndex, calls[i - 1].entryIndex);
    }
    seen.insert(calls[i].entryIndex);
  }
  EXPECT_EQ(seen.size(), payload.entries.size());
  EXPECT_EQ(calls.back().bytesDone, total);
  // The 3.3 MB file reports between its blocks, not only at its end.
  EXPECT_GT(std::count_if(calls.begin(), calls.end(), [](const WriteProgress& p) { return p.entryIndex == 0; }), 2);
}

TEST(ZipWriter, UnreadableSourceFailsNamingItAndKeepsNoHalfArchive) {
  ScratchDir dir("zip-missing");
  Payload payload(dir);
  fs::path archive = dir / "setup.qhs";
  writeBytes(archive, "the archive of an earlier run");
  auto entries = payload.entries;
  entries.insert(entries.begin() + 3, WriteEntry{dir / "src" / "gone.dll", u"gone.dll"});
  Result<> r = writeArchive(archive, entries);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find(u"gone.dll"), text::npos) << toUtf8(r.error());
  EXPECT_EQ(readBytes(archive), "the archive of an earlier run");
  EXPECT_FALSE(fs::exists(dir / "setup.qhs.part"));

  // A folder where a file should be fails the same way.
  entries = payload.entries;
  fs::create_directories(dir / "src" / "folder.dll");
  entries.push_back({dir / "src" / "folder.dll", u"folder.dll"});
  r = writeArchive(dir / "other.qhs", entries);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find(u"folder.dll"), text::npos) << toUtf8(r.error());
  EXPECT_FALSE(fs::exists(dir / "other.qhs"));
  EXPECT_FALSE(fs::exists(dir / "other.qhs.part"));
}

TEST(ZipWriter, UncreatableArchiveFails) {
  ScratchDir dir("zip-nofolder");
  Payload payload(dir);
  Result<> r = writeArchive(dir / "no" / "such" / "folder" / "setup.qhs", payload.entries);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find(u"setup.qhs"), text::npos) << toUtf8(r.error());
}

TEST(ZipWriter, EmptyListGivesAValidEmptyArchive) {
  ScratchDir dir("zip-empty");
  ASSERT_TRUE(writeArchive(dir / "e.zip", {}).ok());
  EXPECT_EQ(readBytes(dir / "e.zip").size(), 22u);
  Reader reader;
  ASSERT_TRUE(reader.open(dir / "e.zip"));
  EXPECT_EQ(reader.count(), 0u);
}

#ifndef _WIN32

// The first entry of that name (count() when there is none).
size_t indexOf(const Reader& reader, const text& name) {
  size_t i = 0;
  while (i < reader.count() && reader.entry(i).name != name) ++i;
  return i;
}

// Deflate entries and stored ones (for a payload that an outer solid archive compresses).
TEST(ZipWriter, OutsideReadersAcceptOurArchive) {
  ScratchDir dir("zip-peers");
  Payload payload(dir);
  for (bool store : {false, true}) {
    SCOPED_TRACE(store ? "stored" : "deflate");
    fs::path archive = dir / (store ? "stored.qhs" : "setup.qhs");
    WriteOptions options;
    options.store = store;
    ASSERT_TRUE(writeArchive(archive, payload.entries, options).ok());
    std::string out;

    EXPECT_EQ(test::runCommand("unzip -t " + test::shellQuote(archive), &out), 0) << out;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;

    EXPECT_EQ(test::runCommand("7zz t " + test::shellQuote(archive), &out), 0) << out;
    EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;

    fs::path tool = test::sourceDir() / "tests/unit/zip/zip_tool.py";
    ASSERT_EQ(test::runCommand("python3 " + test::shellQuote(tool) + " check " + test::shellQuote(archive), &out), 0)
        << out;
    std::string expected;
    for (size_t i = 0; i < payload.entries.size(); ++i)
      expected += toUtf8(payload.entries[i].name) + "\t" + std::to_string(payload.contents[i].size()) + "\t" +
                  std::to_string(0x0800) + (store ? "\t0\n" : "\t8\n");  // flag bit 11 (UTF-8), the method
    EXPECT_EQ(out, expected + "testzip ok\n");

    // Our reader takes the stored entries byte for byte.
    Reader reader;
    ASSERT_TRUE(test::succeeded(reader.open(archive)));
    fs::path extracted = dir / (store ? "out-stored" : "out-deflate");
    fs::create_directories(extracted);
    ASSERT_TRUE(test::succeeded(reader.extractToFile(0, extracted / "manual.txt")));
    EXPECT_EQ(readBytes(extracted / "manual.txt"), payload.contents[0]);
  }
}

TEST(ZipReader, ReadsArchivesOfOtherTools) {
  ScratchDir dir("zip-others");
  Payload payload(dir);
  // Unique names, so every entry can be compared after extraction.
  std::vector<size_t> picked = {0, 1, 2, 3, 5, 6};
  std::string files;
  for (size_t i : picked) files += " " + test::shellQuote(payload.entries[i].source);
  fs::path tool = test::sourceDir() / "tests/unit/zip/zip_tool.py";
  std::string py = "python3 " + test::shellQuote(tool) + " make ";

  struct Maker {
    const char* name;
    std::string command;  // "%A" stands for the archive path
  };
  const Maker makers[] = {
      {"Info-ZIP zip -6", "zip -q -j -6 %A" + files},
      {"Info-ZIP zip, stored", "zip -q -j -0 %A" + files},
      {"Info-ZIP zip, forced ZIP64", "zip -q -j -fz %A" + files},
      {"Info-ZIP zip streamed (data descriptors)", "zip -q -j -" + files + " | cat > %A"},
      {"7-Zip deflate", "7zz a -tzip -bd %A" + files},
      {"7-Zip stored", "7zz a -tzip -mx=0 -bd %A" + files},
      {"Python deflated", py + "deflated %A" + files},
      {"Python stored", py + "stored %A" + files},
      {"Python forced ZIP64", py + "zip64 %A" + files},
      {"Python streamed (data descriptors)", py + "stream -" + files + " | cat > %A"},
  };
  int n = 0;
  for (const Maker& m : makers) {
    SCOPED_TRACE(m.name);
    fs::path archive = dir / ("peer" + std::to_string(n++) + ".zip");
    std::string command = m.command;
    command.replace(command.find("%A"), 2, test::shellQuote(archive));
    std::string out;
    ASSERT_EQ(test::runCommand(command, &out), 0) << command << "\n" << out;

    Reader reader;
    ASSERT_TRUE(test::succeeded(reader.open(archive)));
    ASSERT_EQ(reader.count(), picked.size());
    fs::path folder = dir / ("x" + std::to_string(n));
    fs::create_directories(folder);
    for (size_t k = 0; k < picked.size(); ++k) {
      const text& name = payload.entries[picked[k]].name;
      const fs::path file = folder / u8path(toUtf8(name));
      ASSERT_TRUE(test::succeeded(reader.extractToFile(indexOf(reader, name), file))) << toUtf8(name);
      EXPECT_EQ(readBytes(file), payload.contents[picked[k]]) << toUtf8(name);
    }
  }
}

#endif  // _WIN32

// Archives are built with our writer, which stores any name it is given.
TEST(ZipReader, RefusesEntriesWithUnsafeNames) {
  ScratchDir dir("zip-names");
  writeBytes(dir / "data.txt", "payload");
  struct Case {
    const char16_t* name;
    bool taken;  // false: refused, whatever file it is written to
  };
  const Case cases[] = {
      {u"plain.txt", true},
      {u"sub/dir/nested.txt", true},
      {u"sub\\win.txt", true},
      {u"/abs/rooted.txt", true},
      {u"../evil.txt", false},
      {u"sub/../../evil.txt", false},
      {u"..\\evil.txt", false},
      {u"C:evil.txt", false},
      {u"C:\\Windows\\evil.txt", false},
      {u"folder/", false},
      {u"CON", false},
      {u"nul.txt", false},
      {u"sub/com1.log", false},
      {u"LPT9", false},
      {u"bell\u0007.txt", false},
      {u"new\nline.txt", false},
      {u"..", false},
  };
  std::vector<WriteEntry> entries;
  for (const Case& c : cases) entries.push_back({dir / "data.txt", c.name});
  ASSERT_TRUE(writeArchive(dir / "names.zip", entries).ok());

  Reader reader;
  ASSERT_TRUE(reader.open(dir / "names.zip"));
  fs::path folder = dir / "target" / "inner";
  fs::create_directories(folder);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(toUtf8(cases[i].name));
    const Result<> extracted = reader.extractToFile(i, folder / "entry.bin");
    EXPECT_EQ(extracted.ok(), cases[i].taken) << toUtf8(extracted.error());
    if (extracted) EXPECT_EQ(readBytes(folder / "entry.bin"), "payload");
    else EXPECT_FALSE(extracted.error().empty());
    fs::remove(folder / "entry.bin");
  }
  // Nothing anywhere else, nothing left inside.
  EXPECT_FALSE(fs::exists(dir / "target" / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir / "evil.txt"));
  for (auto& e : fs::directory_iterator(dir / "target")) EXPECT_EQ(e.path().filename(), "inner");
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(ZipReader, OverwritesAnExistingFile) {
  ScratchDir dir("zip-overwrite");
  writeBytes(dir / "src" / "app.ini", "new");
  ASSERT_TRUE(writeArchive(dir / "a.zip", {{dir / "src" / "app.ini", u"app.ini"}}).ok());
  writeBytes(dir / "out" / "app.ini", "an older and longer content");
  Reader reader;
  ASSERT_TRUE(reader.open(dir / "a.zip"));
  uint64_t last = 0;
  ASSERT_TRUE(test::succeeded(reader.extractToFile(0, dir / "out" / "app.ini", [&](uint64_t n) { last = n; })));
  EXPECT_EQ(readBytes(dir / "out" / "app.ini"), "new");
  EXPECT_EQ(last, 3u);
}

TEST(ZipReader, ADamagedEntryLeavesNoFileBehind) {
  ScratchDir dir("zip-keep");
  writeBytes(dir / "src" / "app.exe", std::string(5000, 'n'));
  ASSERT_TRUE(writeArchive(dir / "a.zip", {{dir / "src" / "app.exe", u"app.exe"}}).ok());
  std::string bytes = readBytes(dir / "a.zip");
  bytes[30 + 7 + 4] ^= 0x55;  // inside the compressed data
  writeBytes(dir / "a.zip", bytes);
  writeBytes(dir / "out" / "app.exe", "the installed program");
  Reader reader;
  ASSERT_TRUE(reader.open(dir / "a.zip"));
  // Written under a temporary name or straight under a free one, what the damaged entry began
  // is removed; the file of another name beside it is not touched.
  const Result<> toFile = reader.extractToFile(0, dir / "out" / "app.exe.tmp");
  EXPECT_FALSE(toFile);
  EXPECT_NE(toFile.error().find(u"is damaged"), text::npos) << toUtf8(toFile.error());
  const Result<> damaged = reader.extractToNewFile(0, dir / "out" / "new.exe");
  EXPECT_FALSE(damaged);
  EXPECT_NE(damaged.error().find(u"is damaged"), text::npos);
  EXPECT_EQ(readBytes(dir / "out" / "app.exe"), "the installed program");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);  // nothing half-written
}

// Written straight under a name believed free: a file that is there after all is never opened.
TEST(ZipReader, ANewFileIsWrittenOnlyWhereTheNameIsFree) {
  ScratchDir dir("zip-new");
  writeBytes(dir / "src" / "app.exe", std::string(5000, 'n'));
  ASSERT_TRUE(writeArchive(dir / "a.zip", {{dir / "src" / "app.exe", u"app.exe"}}).ok());
  writeBytes(dir / "out" / "taken.exe", "someone else's");
  Reader reader;
  ASSERT_TRUE(reader.open(dir / "a.zip"));
  EXPECT_FALSE(reader.extractToNewFile(0, dir / "out" / "taken.exe"));
  EXPECT_EQ(readBytes(dir / "out" / "taken.exe"), "someone else's");
  ASSERT_TRUE(test::succeeded(reader.extractToNewFile(0, dir / "out" / "free.exe")));
  EXPECT_EQ(readBytes(dir / "out" / "free.exe"), std::string(5000, 'n'));
}

// Directory records that share their data are how a few kilobytes claim gigabytes; the archive
// is refused when opened, before anything is written.
TEST(ZipReader, OverlappingEntriesAreRefusedAsDamaged) {
  ScratchDir dir("zip-overlap");
  writeBytes(dir / "src" / "a.txt", std::string(3000, 'a'));
  writeBytes(dir / "src" / "b.txt", std::string(3000, 'b'));
  ASSERT_TRUE(writeArchive(dir / "two.zip", {{dir / "src" / "a.txt", u"a.txt"}, {dir / "src" / "b.txt", u"b.txt"}}).ok());
  const std::string good = readBytes(dir / "two.zip");
  const size_t first = good.find(std::string("PK\x01\x02", 4));
  const size_t second = good.find(std::string("PK\x01\x02", 4), first + 4);
  const size_t end = good.rfind(std::string("PK\x05\x06", 4));
  auto get32 = [](const std::string& s, size_t at) {
    return uint32_t((unsigned char)s[at]) | uint32_t((unsigned char)s[at + 1]) << 8 |
           uint32_t((unsigned char)s[at + 2]) << 16 | uint32_t((unsigned char)s[at + 3]) << 24;
  };
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
  };

  // Both records point at the first entry's bytes.
  std::string shared = good;
  put32(shared, second + 42, get32(good, first + 42));
  // The first entry's data runs over the second entry's header (the overlapping "kernel").
  std::string overrun = good;
  put32(overrun, first + 20, get32(good, second + 42));
  // A third record, a copy of the first, in a directory one record longer.
  std::string copied = good.substr(0, end) + good.substr(first, second - first) + good.substr(end);
  const size_t copiedEnd = end + (second - first);
  copied[copiedEnd + 8] = copied[copiedEnd + 10] = 3;
  put32(copied, copiedEnd + 12, get32(good, end + 12) + uint32_t(second - first));

  for (const auto& [what, bytes] : {std::pair{"shared", shared}, {"overrun", overrun}, {"copied", copied}}) {
    SCOPED_TRACE(what);
    writeBytes(dir / "bomb.zip", bytes);
    Reader reader;
    const Result<> opened = reader.open(dir / "bomb.zip");
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.error().find(u"is damaged"), text::npos) << toUtf8(opened.error());
    EXPECT_EQ(reader.count(), 0u);
  }
  Reader reader;
  EXPECT_TRUE(reader.open(dir / "two.zip"));
}

// Without the UTF-8 flag a name is in code page 437, except from Unix hosts, whose tools store
// the system's bytes (UTF-8 today) as they are.
TEST(ZipReader, DecodesNamesWithoutTheUtf8Flag) {
  ScratchDir dir("zip-cp437");
  writeBytes(dir / "f", "x");
  ASSERT_TRUE(writeArchive(dir / "a.zip", {{dir / "f", u"\u00E9"}}).ok());  // stored as C3 A9
  std::string bytes = readBytes(dir / "a.zip");
  bytes[7] &= ~0x08;                                           // local header flags, bit 11
  size_t central = bytes.find(std::string("PK\x01\x02", 4));
  bytes[central + 9] &= ~0x08;                                 // central header flags, bit 11
  struct Case {
    char host;
    const char16_t* name;
  };
  for (Case c : {Case{0, u"\u251C\u2310"}, Case{3, u"\u00E9"}}) {
    bytes[central + 5] = c.host;                               // version made by: host system
    writeBytes(dir / "a.zip", bytes);
    Reader reader;
    ASSERT_TRUE(reader.open(dir / "a.zip"));
    EXPECT_EQ(reader.entry(0).name, c.name) << int(c.host);
  }
}

TEST(ZipReader, RefusesWhatIsNotAnArchive) {
  ScratchDir dir("zip-notzip");
  writeBytes(dir / "empty.zip", "");
  writeBytes(dir / "text.zip", std::string(5000, 'a'));
  Reader reader;
  for (const char* name : {"missing.zip", "empty.zip", "text.zip"}) {
    SCOPED_TRACE(name);
    const Result<> opened = reader.open(dir / name);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(opened.error().empty());
    EXPECT_EQ(reader.count(), 0u);
    EXPECT_FALSE(reader.extractToFile(0, dir / "entry.bin"));
  }
}

// Every damaged copy either fails to open or fails on the damaged entries; an entry that
// extracts has exactly the right bytes, and a failed one leaves no file behind.
TEST(ZipReader, DamagedArchivesGiveErrorsNotCrashes) {
  ScratchDir dir("zip-damaged");
  Payload payload(dir);
  fs::path archive = dir / "good.zip";
  ASSERT_TRUE(writeArchive(archive, payload.entries).ok());
  const std::string good = readBytes(archive);
  const size_t central = good.rfind(std::string("PK\x01\x02", 4), good.size() - 1);
  const size_t firstCentral = good.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);

  struct Damage {
    std::string what;
    std::string bytes;
  };
  std::vector<Damage> damages;
  for (size_t cut : {size_t(10), size_t(1000), good.size() / 2, firstCentral + 10, good.size() - 30, good.size() - 1})
    damages.push_back({"truncated to " + std::to_string(cut), good.substr(0, cut)});
  auto flipped = [&](size_t at, unsigned char mask) {
    std::string b = good;
    b[at] = char(b[at] ^ mask);
    return Damage{"byte " + std::to_string(at) + " flipped", b};
  };
  // Data of the large text entry (early, middle, end), of the stored entry, of a small entry.
  for (size_t at : {size_t(200), size_t(400'000), size_t(900'000), size_t(1'500'000), size_t(2'000'000)})
    damages.push_back(flipped(at, 0x10));
  // Central directory: sizes, CRC, offsets, name lengths of several headers, and the end record.
  for (size_t off : {size_t(16), size_t(20), size_t(24), size_t(28), size_t(30), size_t(42), size_t(43)}) {
    damages.push_back(flipped(firstCentral + off, 0x40));
    damages.push_back(flipped(central + off, 0x01));
  }
  for (size_t fromEnd : {size_t(2), size_t(6), size_t(8), size_t(10), size_t(12), size_t(16), size_t(20)})
    damages.push_back(flipped(good.size() - fromEnd, 0x80));

  int n = 0;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    fs::path bad = dir / ("bad" + std::to_string(n) + ".zip");
    fs::path folder = dir / ("out" + std::to_string(n++));
    fs::create_directories(folder);
    writeBytes(bad, d.bytes);
    Reader reader;
    if (const Result<> opened = reader.open(bad); !opened) {
      EXPECT_FALSE(opened.error().empty());
      continue;
    }
    int failures = 0;
    for (size_t i = 0; i < reader.count(); ++i) {
      text name = reader.entry(i).name;
      if (const Result<> extracted = reader.extractToFile(i, folder / "entry.bin"); !extracted) {
        ++failures;
        EXPECT_FALSE(extracted.error().empty());
        continue;
      }
      // Extracted: the bytes must be those of a payload file of that name.
      std::string got = readBytes(folder / "entry.bin");
      bool matches = false;
      for (size_t k = 0; k < payload.entries.size(); ++k)
        matches = matches || (payload.entries[k].name == name && payload.contents[k] == got);
      EXPECT_TRUE(matches) << toUtf8(name);
      fs::remove(folder / "entry.bin");
    }
    EXPECT_GT(failures + int(payload.entries.size() - reader.count()), 0) << "the damage went unnoticed";
    EXPECT_TRUE(fs::is_empty(folder)) << "a damaged entry left a file";
  }
}

}  // namespace
}  // namespace qh::zip

namespace qh::zip {
namespace {

// With SOURCE_DATE_EPOCH a newer file is stamped with it and an older one keeps its own time,
// both in UTC, so two builds of the same files made at different moments give the same bytes.
TEST(ZipWriter, SourceDateEpochClampsEntryTimes) {
  using namespace std::chrono;
  ScratchDir dir("zip-epoch");
  const int64_t epoch = 1700000000;  // 2023-11-14 22:13:20 UTC
  struct Case {
    const char* name;
    int64_t mtime;
    uint16_t date, time;
  } cases[] = {
      {"new", epoch + 86400 * 400, uint16_t((43 << 9) | (11 << 5) | 14), uint16_t((22 << 11) | (13 << 5) | 10)},
      {"old", 978307200 /* 2001-01-01 00:00:00 */, uint16_t((21 << 9) | (1 << 5) | 1), 0},
  };
  WriteOptions options;
  options.sourceDateEpoch = epoch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string first;
    for (int build = 0; build < 2; ++build) {
      const fs::path source = dir / (std::string(c.name) + std::to_string(build)) / "tool.exe";
      writeBytes(source, "MZ the same program");
      // The newer file is written again seconds later for the second build; the older one is the same file.
      const int64_t mtime = c.mtime + (c.mtime > epoch ? build * 7 : 0);
      fs::last_write_time(source, fs::file_time_type::clock::from_sys(sys_seconds{seconds{mtime}}));
      const fs::path archive = source.parent_path() / "setup.qhs";
      ASSERT_TRUE(writeArchive(archive, {{source, u"tool.exe"}}, options).ok());
      const std::string bytes = readBytes(archive);
      ASSERT_GT(bytes.size(), 14u);
      EXPECT_EQ(uint8_t(bytes[10]) | (uint8_t(bytes[11]) << 8), c.time);
      EXPECT_EQ(uint8_t(bytes[12]) | (uint8_t(bytes[13]) << 8), c.date);
      if (build == 0) first = bytes;
      else EXPECT_TRUE(bytes == first) << "two builds differ";
    }
  }
}

}  // namespace
}  // namespace qh::zip

// The self-extractor end to end, as a real Windows program: a package made of the module,
// config.txt and a 7z archive whose setup.exe is a probe that records where it ran. The module
// must unpack into a new folder under the temporary folder, run the probe there, pass on its
// exit code and remove the folder; a damaged package, or a temporary folder that cannot take the
// files, must fail with its message (sent to stderr here, through QH_SFX_NO_UI) and leave
// nothing behind. Without QH_SFX_NO_UI a package that takes a while shows a progress window,
// which is gone before the program starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "archive/sevenzip_format.h"
#include "archive/sevenzip_writer.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
using qh::test::readBytes;
using qh::test::ScratchDir;
using qh::test::writeBytes;

namespace {

fs::path builtFile(const char* relative) { return qh::test::binaryDir() / relative; }

std::string configBlock() { return readBytes(qh::test::sourceDir() / "src/tools/sfx/config.txt"); }

std::string noise(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// 7z's variable-length number: the leading one bits of the first byte count the bytes behind.
void put7zNumber(std::string& out, uint64_t v) {
  if (v < 0x80) {
    out += char(v);
  } else if (v < 0x4000) {
    out += char(0x80 | (v >> 8));
    out += char(v & 0xFF);
  } else {
    out += char(0xFF);
    for (int i = 0; i < 8; ++i) out += char(v >> (8 * i));
  }
}

void putLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
}

// A file of a hand-made archive: `chunk` repeated `repeat` times, so that a large file needs
// no large buffer.
struct Stored {
  std::u16string name;
  std::string chunk;
  size_t repeat = 1;
};

// Writes module + `config` + a 7z archive of `files` stored with Copy in one folder, with a
// plain header. Made by hand for what our writer cannot make: names no file system holds and
// large files in little time.
void writeStoredPackage(const fs::path& path, const std::string& config, const std::vector<Stored>& files) {
  uint64_t packed = 0;
  std::vector<uint32_t> crcs;
  for (const Stored& f : files) {
    uint32_t crc = 0;
    for (size_t i = 0; i < f.repeat; ++i) crc = qh::sevenzip::crc32(crc, f.chunk.data(), f.chunk.size());
    crcs.push_back(crc);
    packed += f.chunk.size() * f.repeat;
  }
  std::string h = "\x01\x04";  // header, main streams
  h += "\x06";  // pack info: at 0, one stream
  put7zNumber(h, 0);
  put7zNumber(h, 1);
  h += "\x09";
  put7zNumber(h, packed);
  h += std::string("\x00\x07\x0B\x01\x00\x01\x01\x00\x0C", 9);  // one folder, one coder: Copy
  put7zNumber(h, packed);
  h += std::string("\x00\x08\x0D", 3);  // sub streams: one per file
  put7zNumber(h, files.size());
  if (files.size() > 1) {
    h += "\x09";
    for (size_t i = 0; i + 1 < files.size(); ++i) put7zNumber(h, files[i].chunk.size() * files[i].repeat);
  }
  h += "\x0A\x01";
  for (uint32_t crc : crcs) putLe(h, crc, 4);
  h += std::string("\x00\x00\x05", 3);  // end of sub streams and streams, files info
  put7zNumber(h, files.size());
  std::string names(1, '\0');
  for (const Stored& f : files) {
    for (char16_t c : f.name) putLe(names, c, 2);
    putLe(names, 0, 2);
  }
  h += "\x11";
  put7zNumber(h, names.size());
  h += names;
  h += std::string("\x00\x00", 2);
  std::string start;
  putLe(start, packed, 8);
  putLe(start, h.size(), 8);
  putLe(start, qh::sevenzip::crc32(h.data(), h.size()), 4);
  std::string signature("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  putLe(signature, qh::sevenzip::crc32(start.data(), start.size()), 4);

  std::ofstream out(path, std::ios::binary);
  out << readBytes(builtFile("src/tools/sfx/quillheron_sfx.exe")) << config << signature << start;
  for (const Stored& f : files)
    for (size_t i = 0; i < f.repeat; ++i) out.write(f.chunk.data(), std::streamsize(f.chunk.size()));
  out << h;
}

const wchar_t kProgressClass[] = L"QuillheronSfxProgress";

struct RunOutcome {
  DWORD exitCode = 0xFFFFFFFF;
  bool windowSeen = false;  // the progress window, with the package's title, while it ran
  std::string stderrText;
  std::map<std::string, std::string> record;      // folder=, cwd=
  std::map<std::string, unsigned long> files;     // name -> size, as the probe saw them
  bool probeRan = false;
};

// Runs `package` with its temporary folder set to `temp` and waits for it. With `title`, the
// package runs with its window and is watched for a progress window of that title.
RunOutcome runPackage(const fs::path& package, const fs::path& temp, const fs::path& work,
                      const wchar_t* title = nullptr) {
  RunOutcome out;
  fs::path record = work / "probe.txt";
  fs::path errors = work / "stderr.txt";
  fs::remove(record);
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  SetEnvironmentVariableW(L"TEMP", temp.c_str());
  SetEnvironmentVariableW(L"QH_SFX_NO_UI", title ? nullptr : L"1");
  SetEnvironmentVariableW(L"QH_SFX_PROBE_OUT", record.c_str());
  SetEnvironmentVariableW(L"QH_SFX_PROBE_EXIT", L"7");
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE err = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = err;
  si.hStdError = err;
  PROCESS_INFORMATION pi = {};
  std::wstring command = L"\"" + package.wstring() + L"\"";
  if (CreateProcessW(package.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    for (int waited = 0; waited < 120000; waited += 10) {
      if (WaitForSingleObject(pi.hProcess, 10) != WAIT_TIMEOUT) break;
      if (title && FindWindowW(kProgressClass, title)) out.windowSeen = true;
    }
    GetExitCodeProcess(pi.hProcess, &out.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(err);
  out.stderrText = readBytes(errors);
  if (fs::exists(record)) {
    out.probeRan = true;
    std::string text = readBytes(record);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      std::string line = text.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pos = end == std::string::npos ? text.size() : end + 1;
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "file") {
        size_t blank = value.rfind(' ');
        out.files[value.substr(0, blank)] = std::stoul(value.substr(blank + 1));
      } else {
        out.record[key] = value;
      }
    }
  }
  return out;
}

size_t entriesIn(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

class SfxPackage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(builtFile("src/tools/sfx/quillheron_sfx.exe")));
    ASSERT_TRUE(fs::exists(builtFile("tests/wine/sfx/qh_sfx_probe.exe")));
    fs::create_directories(dir_.path() / "temp");
    fs::create_directories(dir_.path() / "stage");
    fs::copy_file(builtFile("tests/wine/sfx/qh_sfx_probe.exe"), dir_ / "stage/setup.exe");
    writeBytes(dir_ / "stage/setup.ini", "[Setup]\r\nName=Demo\r\n");
    writeBytes(dir_ / "stage/setup.qhs", noise(300000, 1));  // stored, as a ZIP payload is
    writeBytes(dir_ / "stage/agreement.txt", "");
  }

  // Joins module, configuration block and archive, as the builder's copy /b does.
  fs::path package(const std::string& archive, const std::string& config) {
    fs::path p = dir_ / "demo.exe";
    writeBytes(p, readBytes(builtFile("src/tools/sfx/quillheron_sfx.exe")) + config + archive);
    return p;
  }

  std::string ourArchive() {
    fs::path a = dir_ / "demo.7za";
    auto r = qh::sevenzip::addToArchive(a, {dir_ / "stage/setup.ini", dir_ / "stage/setup.exe",
                                            dir_ / "stage/setup.qhs", dir_ / "stage/agreement.txt"});
    EXPECT_TRUE(r.ok()) << qh::toUtf8(r.error());
    return readBytes(a);
  }

  void expectUnpackedAndRemoved(const RunOutcome& r, const std::map<std::string, unsigned long>& files) {
    EXPECT_EQ(7u, r.exitCode) << r.stderrText;
    ASSERT_TRUE(r.probeRan) << r.stderrText;
    fs::path folder = r.record.at("folder");
    EXPECT_EQ(r.record.at("folder"), r.record.at("cwd"));
    EXPECT_TRUE(fs::equivalent(folder.parent_path(), dir_ / "temp")) << folder;
    EXPECT_EQ(0u, folder.filename().string().rfind("qh", 0)) << folder;
    EXPECT_EQ(files, r.files);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(0u, entriesIn(dir_ / "temp"));
  }

  std::map<std::string, unsigned long> stagedFiles() {
    std::map<std::string, unsigned long> m;
    for (const auto& e : fs::directory_iterator(dir_ / "stage"))
      m[e.path().filename().string()] = (unsigned long)(e.file_size());
    return m;
  }

  ScratchDir dir_{"sfx"};
};

TEST_F(SfxPackage, UnpacksIntoANewFolderRunsTheProgramThereAndRemovesIt) {
  RunOutcome r = runPackage(package(ourArchive(), configBlock()), dir_ / "temp", dir_.path());
  expectUnpackedAndRemoved(r, stagedFiles());
  EXPECT_EQ("", r.stderrText);
}

// Archives 7-Zip made at build time from the same kind of files: its defaults (x86 filter and
// LZMA2 for setup.exe, packed header) and plain LZMA with a plain header.
TEST_F(SfxPackage, UnpacksWhatSevenZipWrites) {
  for (const char* name : {"default.7z", "lzma.7z", "copy.7z"}) {
    SCOPED_TRACE(name);
    fs::path fixture = builtFile("tests/wine/sfx/fixtures") / name;
    if (!fs::exists(fixture)) GTEST_SKIP() << "7zz was not found when building: no fixtures";
    RunOutcome r = runPackage(package(readBytes(fixture), configBlock()), dir_ / "temp", dir_.path());
    std::map<std::string, unsigned long> expected;
    for (const auto& e : fs::directory_iterator(builtFile("tests/wine/sfx/fixtures/stage")))
      expected[e.path().filename().string()] = (unsigned long)(e.file_size());
    expectUnpackedAndRemoved(r, expected);
  }
}

// A payload of stored entries that the package compresses as one solid stream: LZMA, or from
// 16 MiB on LZMA2 in blocks. A byte changed in the middle of the stream.
std::string damagedSolidStream(const std::string& archive) {
  std::string damaged = archive;
  damaged[archive.size() / 2] ^= 0x20;
  return damaged;
}

std::string compressible(size_t size) {
  std::string s;
  for (unsigned i = 0; s.size() < size; ++i) s += "PK entry " + std::to_string(i * 7919 % 100003) + " of the payload\r\n";
  s.resize(size);
  return s;
}

TEST_F(SfxPackage, DamagedPackagesFailWithAMessageAndLeaveNothing) {
  const std::string archive = ourArchive();
  const std::string config = configBlock();
  std::string flipped = archive;
  flipped[archive.size() / 2] ^= 0x20;  // inside the stored payload: its CRC no longer matches
  writeBytes(dir_ / "stage/setup.qhs", compressible(400000));
  const std::string lzma = damagedSolidStream(ourArchive());
  writeBytes(dir_ / "stage/setup.qhs", compressible(17 << 20));
  const std::string lzma2 = damagedSolidStream(ourArchive());
  struct Case {
    const char* label;
    std::string config;
    std::string archive;
    const char* message;
  } cases[] = {
      {"truncated", config, archive.substr(0, archive.size() / 2), "damaged"},
      {"flipped byte", config, flipped, "damaged"},
      {"no archive", config, "", "damaged"},
      {"damaged LZMA solid stream", config, lzma, "damaged"},
      {"damaged LZMA2 solid stream", config, lzma2, "damaged"},
      {"no configuration", "", archive, "configuration"},
      {"no program", ";!@Install@!UTF-8!\r\nTitle=\"Demo\"\r\n;!@InstallEnd@!\r\n", archive, "configuration"},
      {"program outside the folder", ";!@Install@!UTF-8!\r\nRunProgram=\"..\\\\setup.exe\"\r\n;!@InstallEnd@!\r\n",
       archive, "not a file of the package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunOutcome r = runPackage(package(c.archive, c.config), dir_ / "temp", dir_.path());
    EXPECT_NE(0u, r.exitCode);
    EXPECT_NE(7u, r.exitCode);
    if (std::string(c.message) == "damaged") {
      EXPECT_EQ(2u, r.exitCode);
    }
    EXPECT_FALSE(r.probeRan);
    EXPECT_NE(std::string::npos, r.stderrText.find(c.message)) << r.stderrText;
    EXPECT_EQ(1u, std::count(r.stderrText.begin(), r.stderrText.end(), '\n')) << r.stderrText;  // one message
    EXPECT_EQ(0u, entriesIn(dir_ / "temp"));
  }
}

// The window only shows when unpacking takes a moment, so the package is large (stored, so it
// costs little to make); the probe records whether the window was still there when it started.
TEST_F(SfxPackage, ShowsItsProgressWindowWhileALargePackageUnpacks) {
  const std::string config = ";!@Install@!UTF-8!\r\nTitle=\"Demo \\\"Setup\\\"\"\r\nRunProgram=\"setup.exe\"\r\n;!@InstallEnd@!\r\n";
  fs::path p = dir_ / "big.exe";
  writeStoredPackage(p, config,
                     {{u"setup.exe", readBytes(dir_ / "stage/setup.exe"), 1}, {u"payload.bin", noise(1 << 20, 2), 128}});
  // At once, however fast this machine unpacks.
  SetEnvironmentVariableW(L"QH_SFX_WINDOW_AFTER_MS", L"0");
  RunOutcome r = runPackage(p, dir_ / "temp", dir_.path(), L"Demo \"Setup\"");
  SetEnvironmentVariableW(L"QH_SFX_WINDOW_AFTER_MS", nullptr);
  EXPECT_TRUE(r.windowSeen);
  EXPECT_EQ("0", r.record["progress"]);
  expectUnpackedAndRemoved(r, {{"setup.exe", (unsigned long)fs::file_size(dir_ / "stage/setup.exe")},
                               {"payload.bin", 128ul << 20}});
  EXPECT_EQ("", r.stderrText);
}

// A temporary folder that does not exist, and one that refuses a file in the middle of the
// unpacking (a name longer than any file system takes): one message naming the folder, exit
// code 3, and nothing left, not even the files written before the failure.
TEST_F(SfxPackage, ATemporaryFolderThatCannotTakeTheFilesGivesOneMessageAndLeavesNothing) {
  fs::path p = dir_ / "long.exe";
  writeStoredPackage(p, configBlock(),
                     {{u"setup.exe", readBytes(dir_ / "stage/setup.exe"), 1},
                      {u"readme.txt", "read me", 1},
                      {std::u16string(300, u'x') + u".txt", "too long", 1}});
  struct Case {
    const char* label;
    fs::path package;
    fs::path temp;
  } cases[] = {
      {"missing folder", package(ourArchive(), configBlock()), dir_ / "missing"},
      {"file refused", p, dir_ / "temp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunOutcome r = runPackage(c.package, c.temp, dir_.path());
    EXPECT_EQ(3u, r.exitCode) << r.stderrText;
    EXPECT_FALSE(r.probeRan);
    EXPECT_NE(std::string::npos, r.stderrText.find("temporary folder")) << r.stderrText;
    EXPECT_NE(std::string::npos, r.stderrText.find("\\" + c.temp.filename().string() + "\\")) << r.stderrText;
    EXPECT_EQ(1u, std::count(r.stderrText.begin(), r.stderrText.end(), '\n')) << r.stderrText;
    EXPECT_EQ(0u, entriesIn(dir_ / "temp"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
  }
}

// A package whose setup.exe hangs, killed by the user: setup.exe ends with it, since nobody could
// otherwise see or end it; the application setup.exe had started lives on, as it would after
// any other end of the package.
TEST_F(SfxPackage, KillingThePackageEndsItsProgramButNotWhatTheProgramStarted) {
  const fs::path record = dir_ / "probe.txt";
  const fs::path p = package(ourArchive(), configBlock());
  SetEnvironmentVariableW(L"TMP", (dir_ / "temp").c_str());
  SetEnvironmentVariableW(L"TEMP", (dir_ / "temp").c_str());
  SetEnvironmentVariableW(L"QH_SFX_NO_UI", L"1");
  SetEnvironmentVariableW(L"QH_SFX_PROBE_OUT", record.c_str());
  SetEnvironmentVariableW(L"QH_SFX_PROBE_HANG", L"1");
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring command = L"\"" + p.wstring() + L"\"";
  const bool started = CreateProcessW(p.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"QH_SFX_PROBE_HANG", nullptr);
  ASSERT_TRUE(started);
  CloseHandle(pi.hThread);

  // The probe's last line names the application it started; it then hangs.
  DWORD setupPid = 0, appPid = 0;
  for (int waited = 0; waited < 120000 && !appPid; waited += 50) {
    Sleep(50);
    const std::string text = fs::exists(record) ? readBytes(record) : std::string();
    const size_t pid = text.find("\npid="), app = text.find("\napp=");
    if (pid != std::string::npos && app != std::string::npos && text.find('\n', app + 1) != std::string::npos) {
      setupPid = std::stoul(text.substr(pid + 5));
      appPid = std::stoul(text.substr(app + 5));
    }
  }
  ASSERT_NE(0u, appPid) << "the probe never started its application";
  const DWORD access = SYNCHRONIZE | PROCESS_TERMINATE;
  HANDLE setup = OpenProcess(access, FALSE, setupPid);
  HANDLE app = OpenProcess(access, FALSE, appPid);
  ASSERT_TRUE(setup && app);

  TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  // Bounded only so that a failure does not hang the suite: the system ends the job's process
  // as soon as the package's last handle to it is gone.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(setup, 60000)) << "setup.exe outlived the package";
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(app, 500)) << "the application died with the package";

  for (HANDLE h : {setup, app}) {
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 10000);
    CloseHandle(h);
  }
}

}  // namespace

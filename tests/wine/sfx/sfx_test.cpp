// The self-extractor end to end, as a real Windows program: a package made of the module,
// config.txt and a 7z archive whose setup.exe is a probe that records where it ran. The module
// must unpack into a new folder under the temporary folder, run the probe there, pass on its
// exit code and remove the folder; a damaged package must fail with its message (sent to stderr
// here, through QH_SFX_NO_UI) and leave nothing behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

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

struct RunOutcome {
  DWORD exitCode = 0xFFFFFFFF;
  std::string stderrText;
  std::map<std::string, std::string> record;      // folder=, cwd=
  std::map<std::string, unsigned long> files;     // name -> size, as the probe saw them
  bool probeRan = false;
};

// Runs `package` with its temporary folder set to `temp` and waits for it.
RunOutcome runPackage(const fs::path& package, const fs::path& temp, const fs::path& work) {
  RunOutcome out;
  fs::path record = work / "probe.txt";
  fs::path errors = work / "stderr.txt";
  fs::remove(record);
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  SetEnvironmentVariableW(L"TEMP", temp.c_str());
  SetEnvironmentVariableW(L"QH_SFX_NO_UI", L"1");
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
    WaitForSingleObject(pi.hProcess, 120000);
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
    EXPECT_TRUE(r.ok) << r.error;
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

TEST_F(SfxPackage, DamagedPackagesFailWithAMessageAndLeaveNothing) {
  const std::string archive = ourArchive();
  const std::string config = configBlock();
  std::string flipped = archive;
  flipped[archive.size() / 2] ^= 0x20;  // inside the stored payload: its CRC no longer matches
  struct Case {
    const char* label;
    std::string config;
    std::string archive;
    const char* message;
  } cases[] = {
      {"truncated", config, archive.substr(0, archive.size() / 2), "damaged"},
      {"flipped byte", config, flipped, "damaged"},
      {"no archive", config, "", "damaged"},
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
    EXPECT_FALSE(r.probeRan);
    EXPECT_NE(std::string::npos, r.stderrText.find(c.message)) << r.stderrText;
    EXPECT_EQ(1u, std::count(r.stderrText.begin(), r.stderrText.end(), '\n')) << r.stderrText;  // one message
    EXPECT_EQ(0u, entriesIn(dir_ / "temp"));
  }
}

}  // namespace

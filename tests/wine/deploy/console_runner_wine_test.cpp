// The console runner and the two packers against the real command processor: what reaches a
// tool through the batch file, what comes back, and that the Windows builder's package (7zr.exe
// and copy /b) and the console builder's in-process one hold the same things.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "archive/sevenzip_writer.h"
#include "archive/zip_writer.h"
#include "builder/deploy/console_packer.h"
#include "builder/deploy/console_runner.h"
#include "builder/deploy/in_process_packer.h"
#include "platform/win32/win32_os.h"
#include "shared/text_file.h"
#include "support/test_paths.h"

namespace qh::builder::deploy {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::writeBytes;

text pathText(const fs::path& p) { return fromWide(p.wstring()); }

// Points TEMP and TMP at a folder for the test's lifetime.
class TempFolder {
 public:
  explicit TempFolder(const fs::path& folder) : saved_(read(L"TEMP")), savedTmp_(read(L"TMP")) {
    fs::create_directories(folder);
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
    SetEnvironmentVariableW(L"TMP", folder.c_str());
  }
  ~TempFolder() {
    SetEnvironmentVariableW(L"TEMP", saved_.c_str());
    SetEnvironmentVariableW(L"TMP", savedTmp_.c_str());
  }

 private:
  static std::wstring read(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 2] = {};
    GetEnvironmentVariableW(name, buf, DWORD(std::size(buf)));
    return buf;
  }
  std::wstring saved_, savedTmp_;
};

class ConsoleRunnerWine : public ::testing::Test {
 protected:
  ConsoleRunnerWine() : scratch_("console_runner_wine"), th_(os_), dos_(os_, th_) {}

  test::ScratchDir scratch_;
  Win32Os os_;
  TextHandler th_;
  tDos dos_;
};

TEST_F(ConsoleRunnerWine, OutputComesBackWhereverTheFilesAre) {
  // The temporary folder and the tool's argument both hold the characters a batch file treats
  // specially; the console code page carries the accented one (the console's, not the ANSI one).
  const bool cp437 = GetOEMCP() == 437;
  struct Case {
    const char* name;
    const char* temp;
    const char* data;  // folder of the file the command types
  } cases[] = {
      {"plain", "temp", "data"},
      {"blank in the temporary folder", "temp dir", "data"},
      {"percent and ampersand in the temporary folder", "t%1% & x", "data"},
      {"specials in the argument", "temp", "a %PATH% & (b) ^c"},
      {"accent in both", "temp caf\xC3\xA9", "caf\xC3\xA9 data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!cp437 && std::string(c.name) == "accent in both") continue;
    TempFolder temp(scratch_.path() / fs::u8path(c.temp));
    const fs::path file = scratch_.path() / fs::u8path(c.data) / "in.txt";
    writeBytes(file, "first line\r\nsecond line\r\n");
    const text command = u"type \"" + pathText(file) + u"\"";
    EXPECT_EQ(dos_.getSource(command, false, false), u"first line\r\nsecond line") << toUtf8(dos_.lastError());
    EXPECT_EQ(dos_.lastExitCode(), 0u);
    const text folder = th_.GetWinFolder(u"temp");
    EXPECT_FALSE(os_.fileExists(folder + u"qhTemp.bat"));
    EXPECT_FALSE(os_.fileExists(folder + u"qhTemp.tmp"));
  }
}

TEST_F(ConsoleRunnerWine, ExitCodesAndFailures) {
  TempFolder temp(scratch_.path() / "temp");
  const text folder = th_.GetWinFolder(u"temp");

  // A tool that fails: nothing comes back, its code is kept, and both files are gone.
  EXPECT_EQ(dos_.getSource(u"cmd /c \"echo partial&exit 3\"", false, false), u"");
  EXPECT_EQ(dos_.lastExitCode(), 3u);
  EXPECT_FALSE(os_.fileExists(folder + u"qhTemp.bat"));
  EXPECT_FALSE(os_.fileExists(folder + u"qhTemp.tmp"));

  // "rem" swallows the redirection: no output file appears.
  EXPECT_EQ(dos_.getSource(u"rem nothing", false, false), kFailureNoOutput);
  EXPECT_TRUE(os_.fileExists(folder + u"qhTemp.bat"));

  // A character the console cannot represent: refused before anything runs.
  EXPECT_EQ(dos_.getSource(u"echo \u4e2d", false, false), kFailureBatch);
  EXPECT_NE(dos_.lastError().find(u"U+4E2D"), text::npos) << toUtf8(dos_.lastError());

  // A temporary folder that does not exist.
  {
    TempFolder gone(scratch_.path() / "temp");
    SetEnvironmentVariableW(L"TEMP", (scratch_.path() / "no such folder").c_str());
    EXPECT_EQ(dos_.getSource(u"echo a", false, false), kFailureBatch);
  }
}

// The builder folder as it ships: the archiver, the self-extractor module and its configuration.
fs::path builderFolder(const fs::path& scratch) {
  const fs::path folder = scratch / "builder dir";
  fs::create_directories(folder);
  fs::copy_file(test::binaryDir() / "src/tools/7zr/7zr.exe", folder / "7zr.exe");
  fs::copy_file(test::binaryDir() / "src/tools/sfx/quillheron_sfx.exe", folder / "quillheron.sfx");
  fs::copy_file(test::sourceDir() / "src/tools/sfx/config.txt", folder / "config.txt");
  return folder;
}

// A small deployment folder: setup.ini, an installer stand-in and a real ZIP payload.
void writeDeployment(const fs::path& folder) {
  std::string ini = "[Heron Installer v2.00]\r\nCompany=Acme\r\nProgName=Editor\r\n";
  for (int i = 0; i < 50; ++i) ini += "File=readme" + std::to_string(i) + ".txt\r\n";
  writeBytes(folder / "setup.ini", ini);
  std::string exe = "MZ";
  for (int i = 0; i < 20000; ++i) exe += char(i * 31 % 256);
  writeBytes(folder / "setup.exe", exe);
  const fs::path sources = folder.parent_path() / "payload";
  writeBytes(sources / "readme.txt", std::string(5000, 'r'));
  writeBytes(sources / "editor.exe", exe);
  const std::vector<zip::WriteEntry> entries = {{sources / "readme.txt", u"readme.txt"},
                                                {sources / "editor.exe", u"editor.exe"}};
  ASSERT_TRUE(zip::writeArchive(folder / "setup.qhs", entries).ok());
}

struct Package {
  std::string front;                     // the module and the configuration
  std::map<text, std::string> entries;   // the 7z part, by name
};

class Collect : public sevenzip::Sink {
 public:
  explicit Collect(const sevenzip::Archive& archive, std::map<text, std::string>& files)
      : archive_(archive), files_(files) {}
  sevenzip::Result begin(uint32_t index) override {
    current_ = &files_[archive_.entry(index).name];
    return sevenzip::Result::Ok;
  }
  sevenzip::Result write(const uint8_t* data, size_t size) override {
    current_->append(reinterpret_cast<const char*>(data), size);
    return sevenzip::Result::Ok;
  }

 private:
  const sevenzip::Archive& archive_;
  std::map<text, std::string>& files_;
  std::string* current_ = nullptr;
};

Package readPackage(const fs::path& exe, size_t frontSize) {
  Package p;
  const std::string bytes = readBytes(exe);
  p.front = bytes.substr(0, frontSize);
  sevenzip::MemoryInput input(bytes.data(), bytes.size());
  sevenzip::Archive archive;
  EXPECT_EQ(archive.open(input, frontSize), sevenzip::Result::Ok);
  Collect sink(archive, p.entries);
  EXPECT_EQ(archive.extract(sink), sevenzip::Result::Ok);
  return p;
}

// Packs `folder` as the deployment does and returns the package's path.
text pack(Packer& packer, const fs::path& folder, const fs::path& builder) {
  const text d = pathText(folder) + u"\\", b = pathText(builder) + u"\\";
  const Result<> archived = packer.archive(d + u"demo.7za", {d + u"setup.ini", d + u"setup.exe", d + u"setup.qhs"});
  EXPECT_TRUE(archived) << toUtf8(archived.error());
  const Result<> joined = packer.join({b + u"quillheron.sfx", b + u"config.txt", d + u"demo.7za"}, d + u"demo.exe");
  EXPECT_TRUE(joined) << toUtf8(joined.error());
  return d + u"demo.exe";
}

TEST_F(ConsoleRunnerWine, BothPackersMakeTheSamePackage) {
  TempFolder temp(scratch_.path() / "temp dir");
  const fs::path builder = builderFolder(scratch_.path());
  const fs::path viaTools = scratch_.path() / "deploy tools", inProcess = scratch_.path() / "deploy in process";
  writeDeployment(viaTools);
  fs::create_directories(inProcess);
  for (const char* name : {"setup.ini", "setup.exe", "setup.qhs"}) fs::copy_file(viaTools / name, inProcess / name);

  ConsolePacker console(dos_, pathText(builder) + u"\\");
  InProcessPacker own(os_);
  const text a = pack(console, viaTools, builder), b = pack(own, inProcess, builder);

  const std::string front = readBytes(builder / "quillheron.sfx") + readBytes(builder / "config.txt");
  const Package fromTools = readPackage(a, front.size()), fromOwn = readPackage(b, front.size());
  EXPECT_TRUE(fromTools.front == front);
  EXPECT_TRUE(fromOwn.front == front);
  EXPECT_EQ(fromTools.entries.size(), 3u);
  EXPECT_TRUE(fromTools.entries == fromOwn.entries);
  EXPECT_TRUE(fromOwn.entries.at(u"setup.qhs") == readBytes(viaTools / "setup.qhs"));
}

}  // namespace
}  // namespace qh::builder::deploy

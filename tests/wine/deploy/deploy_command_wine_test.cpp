// Deploy EXE of the Windows builder end to end under Wine: the window model, the console runner
// with the real command processor, 7zr.exe and copy /b, into one package that reads back.
#include <windows.h>

#include <gtest/gtest.h>

#include "archive/sevenzip_reader.h"
#include "builder/edit_file_model.h"
#include "builder/main_model.h"
#include "builder/options_model.h"
#include "platform/win32/win32_os.h"
#include "support/scripted_ui.h"
#include "support/test_paths.h"

namespace qh::builder {
namespace {

namespace fs = std::filesystem;

text pathText(const fs::path& p) { return fromWide(p.wstring()); }

// Deploys a small project through the builder's window model from `root`: the builder folder as
// it ships (with a blank in its name) and a project beside its files. The package's path, and in
// `status` what the status bar says at the end.
fs::path deployThroughTheBuilder(const fs::path& root, test::ScriptedUi& ui, text* status = nullptr) {
  const fs::path tools = root / "Crateline Wizard";
  fs::create_directories(tools);
  fs::copy_file(test::binaryDir() / "src/tools/7zr/7zr.exe", tools / "7zr.exe");
  fs::copy_file(test::binaryDir() / "src/tools/sfx/quillheron_sfx.exe", tools / "quillheron.sfx");
  fs::copy_file(test::sourceDir() / "src/tools/sfx/config.txt", tools / "config.txt");
  test::writeBytes(tools / "setup.exe", "MZ installer stand-in");
  test::writeBytes(root / "src & more/tool.exe", "MZ tool");
  test::writeBytes(root / "src & more/read me.txt", std::string(3000, 'r'));
  fs::create_directories(root / "project (1)");

  Win32Os os;
  TextHandler th(os);
  EditFileModel files(ui);
  OptionsModel options(os, ui, th);
  MainModel main(os, ui, th, options, files);
  main.startupDelaySeconds = 0;
  main.FormActivate();
  main.btnNewClick();
  main.curDir = pathText(tools) + u"\\";
  main.details.project.company = u"Acme";
  main.details.project.progName = u"Tool";
  main.details.project.version = u"1.0";
  main.details.groups.Items = {u"Minimal"};
  const text src = pathText(root / "src & more") + u"\\";
  main.files.entries.Items = {u"Minimal: " + src + u"tool.exe (desktop)", u"Minimal: " + src + u"read me.txt,docs (copy)"};
  ui.fileAnswers.push_back(pathText(root / "project (1)" / "tool.qhp"));
  const fs::path dep = root / "project (1)" / "_deployment";
  test::writeBytes(dep / "tool.7za", "left by an interrupted run");

  main.btnDeployClick();
  if (status) *status = main.StatusText;
  return dep / "tool.exe";
}

TEST(DeployCommandWine, TheBuilderPacksThroughTheOutsideTools) {
  test::ScratchDir scratch("deploy_command_wine");
  test::ScriptedUi ui;
  text status;
  const fs::path package = deployThroughTheBuilder(scratch.path(), ui, &status);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.lastMessage().message, u"Setup files deployed!");
  EXPECT_EQ(status, u"Complete.");
  const fs::path dep = package.parent_path();
  ASSERT_TRUE(fs::exists(package));
  EXPECT_FALSE(fs::exists(dep / "tool.7za"));
  EXPECT_FALSE(fs::exists(dep / "setup.qhs"));

  const std::string bytes = test::readBytes(package);
  // The module in front carries the project's identity now, so it is longer than the builder's
  // copy: the archive starts at the first 7z signature behind the configuration block.
  const size_t front = bytes.find(std::string("7z\xBC\xAF\x27\x1C", 6), bytes.find(";!@InstallEnd@!"));
  ASSERT_NE(front, std::string::npos);
  sevenzip::MemoryInput input(bytes.data(), bytes.size());
  sevenzip::Archive archive;
  ASSERT_EQ(archive.open(input, front), sevenzip::Result::Ok);
  std::vector<text> names;
  for (uint32_t i = 0; i < archive.count(); ++i) names.push_back(archive.entry(i).name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<text>{u"setup.exe", u"setup.ini", u"setup.qhs"}));
}

// SOURCE_DATE_EPOCH in the builder's environment: two deployments from two folders, seconds apart,
// give the same package, 7zr.exe's archive times and all, as packsmithc's do. A value that is no
// number of seconds is refused before anything is built.
TEST(DeployCommandWine, SourceDateEpochMakesTheSamePackageFromTwoFolders) {
  test::ScratchDir scratch("deploy_command_epoch");
  struct EpochScope {
    explicit EpochScope(const wchar_t* value) { SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", value); }
    ~EpochScope() { SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", nullptr); }
  };
  auto deployIn = [&](const char* folder) {
    test::ScriptedUi ui;
    const fs::path package = deployThroughTheBuilder(scratch.path() / folder, ui);
    EXPECT_FALSE(ui.messages.empty() || ui.lastMessage().message != u"Setup files deployed!")
        << (ui.messages.empty() ? std::string("no message") : toUtf8(ui.lastMessage().message));
    return test::readBytes(package);
  };
  std::string first, second, unclamped;
  {
    EpochScope epoch(L"1700000000");
    first = deployIn("a");
    Sleep(2500);
    second = deployIn("b");
  }
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "the packages differ";
  unclamped = deployIn("c");
  EXPECT_FALSE(unclamped == first) << "without SOURCE_DATE_EPOCH the files keep their own times";

  EpochScope bad(L"yesterday");
  test::ScriptedUi ui;
  const fs::path package = deployThroughTheBuilder(scratch.path() / "d", ui);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.lastMessage().message, u"SOURCE_DATE_EPOCH must be a number of seconds, not \"yesterday\"");
  EXPECT_FALSE(fs::exists(package));
}

}  // namespace
}  // namespace qh::builder

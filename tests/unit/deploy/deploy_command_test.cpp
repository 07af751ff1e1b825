// Deploy EXE on the main window: what a developer sees around the deployment run.
#include "unit/builder/builder_fixture.h"

namespace qh::builder::test {
namespace {

// Writes the package as the three joined parts without any outside tool.
struct CopyPacker : deploy::Packer {
  explicit CopyPacker(Os& os) : os(os) {}
  Os& os;
  bool archive(const text& archive, const std::vector<text>&, text&) override { return os.writeFile(archive, "7z"); }
  bool join(const std::vector<text>& parts, const text& result, text&) override {
    std::string all, bytes;
    for (const text& p : parts) {
      if (!os.readFile(p, bytes)) return false;
      all += bytes;
    }
    return os.writeFile(result, all);
  }
};

class DeployCommand : public BuilderTest {
 protected:
  void SetUp() override {
    main.makePacker = [this] { return std::make_unique<CopyPacker>(os); };
    startAndNew();
    for (const char16_t* tool : {u"setup.exe", u"quillheron.sfx", u"config.txt"}) put(main.curDir + tool, "tool");
    put(u"c:\\src\\tool.exe", "MZ");
    main.details.company = u"Acme";
    main.details.programName = u"Tool";
    main.details.groups.Items = {u"Minimal"};
    main.files.entries.Items = {u"Minimal: c:\\src\\tool.exe (desktop)"};
  }
};

TEST_F(DeployCommand, UnsavedProjectIsSavedFirstOrTheRunEndsSilently) {
  ui.fileAnswers.push_back(std::nullopt);  // the user cancels the save dialog
  main.btnDeployClick();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(main.projectPath.empty());

  os.createDir(u"c:\\work");
  ui.fileAnswers.push_back(text(u"c:\\work\\tool"));
  main.btnDeployClick();
  EXPECT_EQ(main.projectPath, u"c:\\work\\tool.qhp");
  EXPECT_EQ(messageTexts(), std::vector<text>{u"Setup files deployed!"});
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Information);
  EXPECT_TRUE(os.fileExists(u"c:\\work\\_deployment\\tool.exe"));
  EXPECT_EQ(main.StatusText, u"Complete.");
  EXPECT_FALSE(main.progressVisible);
}

TEST_F(DeployCommand, SettingsChooseTheFolderTheModeAndTheEnd) {
  os.createDir(u"c:\\work");
  ui.fileAnswers.push_back(text(u"c:\\work\\tool.qhp"));
  options.deploySubFolder = u"out";
  options.openDeployFolder = true;  // open the folder instead of the message
  main.modeFilesClick();
  main.btnDeployClick();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(os.fileExists(u"c:\\work\\out\\setup.qhs"));
  EXPECT_TRUE(os.fileExists(u"c:\\work\\out\\setup.exe"));
  ASSERT_FALSE(os.shellRequests.empty());
  EXPECT_EQ(os.shellRequests.back().parameters, u"c:\\work\\out\\");
}

TEST_F(DeployCommand, MissingFileAndFailedStepShowTheirErrors) {
  os.createDir(u"c:\\work");
  ui.fileAnswers.push_back(text(u"c:\\work\\tool.qhp"));
  main.files.entries.Items.push_back(u"Minimal: c:\\src\\gone.txt (copy)");
  main.btnDeployClick();
  EXPECT_EQ(messageTexts(), std::vector<text>{u"One or more files selected are not found!"});
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Error);

  main.files.entries.Items.pop_back();
  os.deleteFile(main.curDir + u"quillheron.sfx");
  main.btnDeployClick();
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_NE(ui.lastMessage().message.find(main.curDir + u"quillheron.sfx"), text::npos);
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Error);
  EXPECT_NE(main.StatusText, u"Complete.");
}

}  // namespace
}  // namespace qh::builder::test

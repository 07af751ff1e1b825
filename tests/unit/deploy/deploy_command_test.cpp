// Deploy EXE on the main window: what a developer sees around the deployment run.
#include "support/module_fixture.h"
#include "unit/builder/builder_fixture.h"

namespace qh::builder::test {
namespace {

// Writes the package as the three joined parts without any outside tool.
struct CopyPacker : deploy::Packer {
  explicit CopyPacker(Os& os) : os(os) {}
  Os& os;
  Result<> archive(const text& archive, const std::vector<text>&) override {
    if (!os.writeFile(archive, "7z")) return Error{};
    return {};
  }
  Result<> join(const std::vector<text>& parts, const text& result) override {
    std::string all;
    for (const text& p : parts) {
      const Result<std::string> bytes = os.readFile(p);
      if (!bytes) return Error{};
      all += *bytes;
    }
    if (!os.writeFile(result, all)) return Error{};
    return {};
  }
};

class DeployCommand : public BuilderTest {
 protected:
  void SetUp() override {
    main.makePacker = [this] { return std::make_unique<CopyPacker>(os); };
    startAndNew();
    for (const char16_t* tool : {u"setup.exe", u"config.txt"}) put(main.curDir + tool, "tool");
    put(main.curDir + u"quillheron.sfx", qh::test::moduleFixture());
    put(u"c:\\src\\tool.exe", "MZ");
    main.details.project.company = u"Acme";
    main.details.project.progName = u"Tool";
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
  options.settings.deploySubFolder = u"out";
  options.settings.openDepFolder = true;  // open the folder instead of the message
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

// Stops where the single-file package is packed, with the bar at half.
struct FailingPacker : deploy::Packer {
  Result<> archive(const text&, const std::vector<text>&) override { return Error{u"The archiver failed."}; }
  Result<> join(const std::vector<text>&, const text&) override { return Error{}; }
};

// The bar shows only while a run is under way: in either mode, and when a step fails, it is
// hidden and empty once the run ends, before its message comes up in front of the window.
TEST_F(DeployCommand, TheProgressBarIsHiddenAndEmptyWhenTheRunEnds) {
  os.createDir(u"c:\\work");
  ui.fileAnswers.push_back(text(u"c:\\work\\tool.qhp"));
  struct Case {
    const char* name;
    bool installationFiles;
    bool packerFails;
    const char16_t* message;  // the start of the message the run ends with
  };
  const Case cases[] = {
      {"Single SFX", false, false, u"Setup files deployed!"},
      {"Installation files", true, false, u"Setup files deployed!"},
      {"a failed step", false, true, u"Deployment stopped: the files could not be packed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.installationFiles) main.modeFilesClick();
    else main.modeSFXClick();
    main.makePacker = [&]() -> std::unique_ptr<deploy::Packer> {
      if (c.packerFails) return std::make_unique<FailingPacker>();
      return std::make_unique<CopyPacker>(os);
    };
    bool shown = false;
    int highest = 0;
    ui.onPump = [&] {
      shown = shown || main.progressVisible;
      if (main.progressVisible) highest = std::max(highest, main.progressPosition);
    };
    std::optional<std::pair<bool, int>> atMessage;
    ui.onMessage = [&] { atMessage = {main.progressVisible, main.progressPosition}; };
    ui.messages.clear();

    main.btnDeployClick();
    EXPECT_TRUE(shown);
    EXPECT_GE(highest, 40);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.lastMessage().message.rfind(c.message, 0), 0u) << toUtf8(ui.lastMessage().message);
    EXPECT_EQ(atMessage, (std::pair<bool, int>{false, 0}));
    EXPECT_FALSE(main.progressVisible);
    EXPECT_EQ(main.progressPosition, 0);
  }
}

}  // namespace
}  // namespace qh::builder::test

#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

std::string png(uint32_t w, uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(char((v >> s) & 0xFF));
  return b + std::string(5, '\0');
}

class MainWindow : public BuilderTest {
 protected:
  void SetUp() override { startAndNew(); }
};

TEST_F(MainWindow, StartUpRunsOnceAndEnablesTheCommands) {
  EXPECT_EQ(main.StatusText, u"");  // New cleared "Welcome"
  EXPECT_FALSE(main.ActivityIndicator1Visible);
  EXPECT_TRUE(main.btnNew.Enabled && main.btnOpen.Enabled && main.btnSettings.Enabled);
  EXPECT_TRUE(main.NewProject1.Enabled && main.OpenProject1.Enabled && main.Recent.Enabled && main.Settings1.Enabled);
  EXPECT_EQ(main.curDir, os.exeFolder());

  // A later activation (after a dialog closed) must not reset or reread anything.
  main.Edit3 = u"Typed";
  main.Edit2Change();
  options.Edit2 = u"changed in memory";
  main.FormActivate();
  EXPECT_EQ(main.Edit3, u"Typed");
  EXPECT_EQ(options.Edit2, u"changed in memory");
}

TEST_F(MainWindow, RequiredFieldMarkersAndDeployRule) {
  struct Case {
    const char16_t* company;
    const char16_t* name;
    const char16_t* version;
    std::vector<text> files;
    bool shape1, shape4, shape5, deploy;
  } cases[] = {
      {u"Acme", u"Tool", u"1.0", {u"Minimal: c:\\a\\t.exe (copy)"}, false, false, false, true},
      {u"Acm", u"Tool", u"1.0", {u"Minimal: c:\\a\\t.exe (copy)"}, true, false, false, false},
      {u"Acme", u"Too", u"1.0", {u"Minimal: c:\\a\\t.exe (copy)"}, false, true, false, false},
      {u"Acme", u"Tool", u"1.", {u"Minimal: c:\\a\\t.exe (copy)"}, false, false, true, false},
      {u"Acme", u"Tool", u"1.0", {u"Minimal: c:\\a\\S.SCR (screensaver)"}, false, false, false, true},
      {u"Acme", u"Tool", u"1.0", {u"Minimal: c:\\a\\readme.txt (copy)"}, false, false, false, false},
      {u"Acme", u"Tool", u"1.0", {}, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.company) + "/" + toUtf8(c.name) + "/" + toUtf8(c.version));
    main.Edit2 = c.company;
    main.Edit3 = c.name;
    main.Edit4 = c.version;
    main.ListBox1.SetItems(c.files);
    main.Edit2Change();
    EXPECT_EQ(main.Label7, u"change");
    EXPECT_EQ(main.Shape1Visible, c.shape1);
    EXPECT_EQ(main.Shape4Visible, c.shape4);
    EXPECT_EQ(main.Shape5Visible, c.shape5);
    EXPECT_EQ(main.btnDeploy.Enabled, c.deploy);
    EXPECT_EQ(main.DeployEXE1.Enabled, c.deploy);
    EXPECT_EQ(main.DeploymentMode1.Enabled, c.deploy);
  }
}

TEST_F(MainWindow, AddGroupLimitsAndRefusal) {
  ui.inputAnswers = {text(u"Full Installation"), text(u"full installation"), text(u""), std::nullopt};
  main.BitBtn7Click();
  EXPECT_EQ(ui.lastMessage().message, u"Full Installation is already an option available during setup!");
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Warning);
  main.BitBtn7Click();
  main.BitBtn7Click();
  main.BitBtn7Click();  // cancelled
  EXPECT_EQ(main.ListBox11.Items, (std::vector<text>{u"Minimal", u"full installation", u""}));
  EXPECT_EQ(main.ComboBox2.Items, main.ListBox11.Items);
  EXPECT_EQ(ui.dialogTitles.back(), u"Add Setup Group");

  while (main.ListBox11.Count() < 11) main.ListBox11.Add(u"g");
  ui.inputAnswers = {text(u"twelfth")};
  main.BitBtn7Click();
  EXPECT_EQ(main.ListBox11.Count(), 11);
  EXPECT_EQ(ui.inputAnswers.size(), 1u);  // not even asked
}

TEST_F(MainWindow, EditAndDeleteGroups) {
  main.ListBox11.SetItems({u"Minimal", u"Docs", u"Tools"});
  main.ListBox1.SetItems({u"Docs: c:\\a\\r.txt (copy)"});
  main.ListBox11.Select(1);
  main.ListBox11.Select(2);
  ui.inputAnswers = {text(u"Manuals"), std::nullopt};
  main.BitBtn8Click();
  EXPECT_EQ(main.ListBox11.Items, (std::vector<text>{u"Minimal", u"Manuals", u"Tools"}));
  ASSERT_EQ(ui.inputRequests.size(), 2u);
  EXPECT_EQ(ui.inputRequests[0].caption, u"EDIT Setup Group");
  EXPECT_EQ(ui.inputRequests[0].prompt, u"Name:");
  EXPECT_EQ(ui.inputRequests[0].initial, u"Docs");
  EXPECT_EQ(ui.inputRequests[1].initial, u"Tools");
  EXPECT_TRUE(main.ListBox11.Enabled);
  EXPECT_FALSE(main.ListBox11.Tinted);
  EXPECT_TRUE(main.BitBtn7.Visible && main.BitBtn8.Visible && main.BitBtn9.Visible);
  EXPECT_EQ(main.ListBox1.Items[0], u"Docs: c:\\a\\r.txt (copy)");  // entries keep their group

  main.ListBox11.Select(0);
  main.BitBtn9Click();
  EXPECT_TRUE(main.ListBox11.Items.empty());
  EXPECT_TRUE(main.ComboBox2.Items.empty());
  EXPECT_TRUE(files.ComboBox1.Items.empty());
}

TEST_F(MainWindow, PreviewsEmptyPathsTheyCannotShow) {
  put(u"c:\\art\\wide.png", png(200, 100));
  put(u"c:\\art\\small.png", png(32, 16));
  put(u"c:\\art\\fake.png", "not a picture");
  main.ImageEdit1 = u"c:\\art\\wide.png";
  main.ImageEdit1Change();
  EXPECT_TRUE(main.logoPreview.Loaded);
  EXPECT_EQ(main.logoPreview.Width, 86);
  EXPECT_EQ(main.logoPreview.Height, 43);
  EXPECT_EQ(main.Label7, u"change");

  main.ImageEdit2 = u"c:\\art\\small.png";
  main.ImageEdit2Change();
  EXPECT_EQ(main.iconPreview.Width, 32);

  for (const char16_t* bad : {u"c:\\art\\fake.png", u"c:\\art\\missing.png"}) {
    main.ImageEdit1 = bad;
    main.ImageEdit1Change();
    EXPECT_EQ(main.ImageEdit1, u"");
    EXPECT_FALSE(main.logoPreview.Loaded);
  }
}

TEST_F(MainWindow, LogoFromAProjectFileIsCheckedToo) {
  putLines(u"c:\\p\\l.qhp", {u"[Crateline Project v2.00]", u"Logo=c:\\gone.png", u"Icon=c:\\gone.ico"});
  main.openProject(u"c:\\p\\l.qhp");
  EXPECT_EQ(main.ImageEdit1, u"");
  EXPECT_EQ(main.ImageEdit2, u"");
}

TEST_F(MainWindow, DeploymentModeMarksAreExclusive) {
  EXPECT_TRUE(main.modeSFX.Checked);
  main.modeFilesClick();
  EXPECT_TRUE(main.modeFiles.Checked);
  EXPECT_FALSE(main.modeSFX.Checked);
  main.modeSFXClick();
  EXPECT_TRUE(main.modeSFX.Checked);
  EXPECT_FALSE(main.modeFiles.Checked);
}

TEST_F(MainWindow, HelpPagesOpenInTheBrowserOfTheClassesRoot) {
  main.OnLineHelp1Click();
  EXPECT_EQ(ui.lastMessage().message, u"Unable to start web browser!");
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Warning);
  EXPECT_TRUE(os.shellRequests.empty());

  os.regWriteString(RegRoot::ClassesRoot, u"htmlfile\\shell\\open\\command", u"",
                    u"\"C:\\Program Files\\Browser\\browser.exe\" -url \"%1\"");
  main.webHost = u"http://example.test";
  main.OnLineHelp1Click();
  main.Knownissues1Click();
  ASSERT_EQ(os.shellRequests.size(), 2u);
  EXPECT_EQ(os.shellRequests[0].verb, u"open");
  EXPECT_EQ(os.shellRequests[0].file, u"C:\\Program Files\\Browser\\browser.exe");
  EXPECT_EQ(os.shellRequests[0].parameters, u"http://example.test/cgi-bin/default.pl?11,how2-useBramble");
  EXPECT_EQ(os.shellRequests[1].parameters, u"http://example.test/cgi-bin/default.pl?11,helpCurrent");
}

}  // namespace
}  // namespace qh::builder::test

/*
 * Tests for the builder's main window and its details page on a sandboxed machine. SetUp runs the
 * first activation and a new project, so each test starts on an empty project with the commands
 * enabled. The checks read field markers, the deploy commands, group lists kept in step on the
 * details page, the files page and the edit dialog, picture previews, the deployment mode marks
 * and help requests sent to the sandbox's shell.
 */
#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

// Builds the start of a PNG file with the given width and height, enough for a reader of the
// picture's size.
std::string png(uint32_t w, uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(char((v >> s) & 0xFF));
  // Five zero bytes follow the two sizes.
  return b + std::string(5, '\0');
}

class MainWindow : public BuilderTest {
 protected:
  void SetUp() override { startAndNew(); }
};

TEST_F(MainWindow, StartUpRunsOnceAndEnablesTheCommands) {
  EXPECT_EQ(main.StatusText, u"");  // New cleared "Welcome"
  EXPECT_FALSE(main.activityVisible);
  EXPECT_TRUE(main.btnNew.enabled && main.btnOpen.enabled && main.btnSettings.enabled);
  EXPECT_TRUE(main.NewProject1.enabled && main.OpenProject1.enabled && main.Recent.enabled && main.Settings1.enabled);
  // The current folder starts as the folder of the program.
  EXPECT_EQ(main.curDir, os.exeFolder());

  // A later activation (after a dialog closed) must not reset or reread anything.
  main.details.project.progName = u"Typed";
  main.Edit2Change();
  options.settings.company = u"changed in memory";
  // A second activation must leave typed text and in-memory settings alone.
  main.FormActivate();
  EXPECT_EQ(main.details.project.progName, u"Typed");
  EXPECT_EQ(options.settings.company, u"changed in memory");
}

TEST_F(MainWindow, RequiredFieldMarkersAndDeployRule) {
  // Each case sets company, name, version and the file entries, and lists the three marker flags
  // and whether deploy is enabled.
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
    main.details.project.company = c.company;
    main.details.project.progName = c.name;
    main.details.project.version = c.version;
    main.files.entries.SetItems(c.files);
    // Any edit marks the project changed and recomputes the markers and all three deploy commands.
    main.Edit2Change();
    EXPECT_EQ(main.saveState, SaveState::Changed);
    EXPECT_EQ(main.details.companyMarker, c.shape1);
    EXPECT_EQ(main.details.programNameMarker, c.shape4);
    EXPECT_EQ(main.details.versionMarker, c.shape5);
    EXPECT_EQ(main.btnDeploy.enabled, c.deploy);
    EXPECT_EQ(main.DeployEXE1.enabled, c.deploy);
    EXPECT_EQ(main.DeploymentMode1.enabled, c.deploy);
  }
}

TEST_F(MainWindow, AddGroupLimitsAndRefusal) {
  // Answers in order: a name the setup already offers, the same name in other case, an empty name,
  // and a cancel.
  ui.inputAnswers = {text(u"Full Installation"), text(u"full installation"), text(u""), std::nullopt};
  main.details.BitBtn7Click();
  EXPECT_EQ(ui.lastMessage().message, u"Full Installation is already an option available during setup!");
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Warning);
  main.details.BitBtn7Click();
  main.details.BitBtn7Click();
  main.details.BitBtn7Click();  // cancelled
  // Only the exact-case reserved name is refused; the other-case and empty names are both added.
  EXPECT_EQ(main.details.groups.Items, (std::vector<text>{u"Minimal", u"full installation", u""}));
  EXPECT_EQ(main.files.groupPicker.Items, main.details.groups.Items);
  EXPECT_EQ(ui.dialogTitles.back(), u"Add Setup Group");

  while (main.details.groups.Count() < 11) main.details.groups.Add(u"g");
  ui.inputAnswers = {text(u"twelfth")};
  main.details.BitBtn7Click();
  EXPECT_EQ(main.details.groups.Count(), 11);
  // At 11 groups the add command stops before asking, so the answer is never used.
  EXPECT_EQ(ui.inputAnswers.size(), 1u);  // not even asked
}

// setup.ini would read such a group as its registry section or as a key line, and install its
// files with another group.
TEST_F(MainWindow, GroupNamesSetupIniCannotKeepAreRefused) {
  main.details.groups.SetItems({u"Minimal", u"Docs"});
  ui.inputAnswers = {text(u"REGISTRY"), text(u"Registry Tools")};
  main.details.BitBtn7Click();
  // The warning quotes the refused name; a name that only starts with "Registry" is allowed.
  EXPECT_NE(ui.lastMessage().message.find(u"\"REGISTRY\""), text::npos) << toUtf8(ui.lastMessage().message);
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Warning);
  main.details.BitBtn7Click();
  EXPECT_EQ(main.details.groups.Items, (std::vector<text>{u"Minimal", u"Docs", u"Registry Tools"}));

  main.details.groups.Select(1);
  ui.inputAnswers = {text(u"a=b")};
  // Renaming to a name holding "=" is refused the same way, and the old name stays.
  main.details.BitBtn8Click();
  EXPECT_NE(ui.lastMessage().message.find(u"\"a=b\""), text::npos) << toUtf8(ui.lastMessage().message);
  EXPECT_EQ(main.details.groups.Items[1], u"Docs");
  EXPECT_EQ(main.files.groupPicker.Items, main.details.groups.Items);
}

TEST_F(MainWindow, EditAndDeleteGroups) {
  main.details.groups.SetItems({u"Minimal", u"Docs", u"Tools"});
  main.files.entries.SetItems({u"Docs: c:\\a\\r.txt (copy)"});
  main.details.groups.Select(1);
  main.details.groups.Select(2);
  ui.inputAnswers = {text(u"Manuals"), std::nullopt};
  // Each selected group is asked for in turn; the second is cancelled, so "Tools" keeps its name.
  main.details.BitBtn8Click();
  EXPECT_EQ(main.details.groups.Items, (std::vector<text>{u"Minimal", u"Manuals", u"Tools"}));
  ASSERT_EQ(ui.inputRequests.size(), 2u);
  EXPECT_EQ(ui.inputRequests[0].caption, u"EDIT Setup Group");
  EXPECT_EQ(ui.inputRequests[0].prompt, u"Name:");
  EXPECT_EQ(ui.inputRequests[0].initial, u"Docs");
  EXPECT_EQ(ui.inputRequests[1].initial, u"Tools");
  EXPECT_TRUE(main.details.groups.enabled);
  EXPECT_FALSE(main.details.groups.tinted);
  EXPECT_TRUE(main.details.addGroupButton.visible && main.details.editGroupButton.visible && main.details.deleteGroupButton.visible);
  // Renaming a group leaves file entries under the old name.
  EXPECT_EQ(main.files.entries.Items[0], u"Docs: c:\\a\\r.txt (copy)");  // entries keep their group

  main.details.groups.Select(0);
  main.details.BitBtn9Click();
  // Deleting empties the details list, the files page picker and the dialog's group list alike.
  EXPECT_TRUE(main.details.groups.Items.empty());
  EXPECT_TRUE(main.files.groupPicker.Items.empty());
  EXPECT_TRUE(editFile.group.Items.empty());
}

TEST_F(MainWindow, PreviewsEmptyPathsTheyCannotShow) {
  put(u"c:\\art\\wide.png", png(200, 100));
  put(u"c:\\art\\small.png", png(32, 16));
  put(u"c:\\art\\fake.png", "not a picture");
  main.details.project.logo = u"c:\\art\\wide.png";
  main.details.ImageEdit1Change();
  EXPECT_TRUE(main.details.logoPreview.Loaded);
  // A 200x100 picture shrinks to 86x43, keeping its 2:1 shape.
  EXPECT_EQ(main.details.logoPreview.Width, 86);
  EXPECT_EQ(main.details.logoPreview.Height, 43);
  EXPECT_EQ(main.saveState, SaveState::Changed);

  main.details.project.icon = u"c:\\art\\small.png";
  main.details.ImageEdit2Change();
  // A 32x16 picture stays at its own width.
  EXPECT_EQ(main.details.iconPreview.Width, 32);

  for (const char16_t* bad : {u"c:\\art\\fake.png", u"c:\\art\\missing.png"}) {
    main.details.project.logo = bad;
    main.details.ImageEdit1Change();
    // A file that is not a picture and a missing file both clear the path and the preview.
    EXPECT_EQ(main.details.project.logo, u"");
    EXPECT_FALSE(main.details.logoPreview.Loaded);
  }
}

TEST_F(MainWindow, LogoFromAProjectFileIsCheckedToo) {
  putLines(u"c:\\p\\l.qhp", {u"[Crateline Project v2.00]", u"Logo=c:\\gone.png", u"Icon=c:\\gone.ico"});
  // Opening a project checks its logo and icon paths the same way, so missing ones are cleared.
  main.openProject(u"c:\\p\\l.qhp");
  EXPECT_EQ(main.details.project.logo, u"");
  EXPECT_EQ(main.details.project.icon, u"");
}

TEST_F(MainWindow, DeploymentModeMarksAreExclusive) {
  // A new project starts in the self-extracting mode.
  EXPECT_TRUE(main.modeSFX.checked);
  main.modeFilesClick();
  EXPECT_TRUE(main.modeFiles.checked);
  EXPECT_FALSE(main.modeSFX.checked);
  main.modeSFXClick();
  EXPECT_TRUE(main.modeSFX.checked);
  EXPECT_FALSE(main.modeFiles.checked);
}

TEST_F(MainWindow, HelpPagesOpenInTheBrowserOfTheClassesRoot) {
  main.OnLineHelp1Click();
  // With no browser command registered, help warns and sends no shell request.
  EXPECT_EQ(ui.lastMessage().message, u"Unable to start web browser!");
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Warning);
  EXPECT_TRUE(os.shellRequests.empty());

  // The command line has its program in quotes, followed by arguments holding "%1".
  os.regWriteString(RegRoot::ClassesRoot, u"htmlfile\\shell\\open\\command", u"",
                    u"\"C:\\Program Files\\Browser\\browser.exe\" -url \"%1\"");
  main.webHost = u"http://example.test";
  main.OnLineHelp1Click();
  main.Knownissues1Click();
  ASSERT_EQ(os.shellRequests.size(), 2u);
  EXPECT_EQ(os.shellRequests[0].verb, u"open");
  EXPECT_EQ(os.shellRequests[0].file, u"C:\\Program Files\\Browser\\browser.exe");
  // The file is the quoted program alone, and the parameters are just the page address built on
  // webHost; the rest of the command line is not passed.
  EXPECT_EQ(os.shellRequests[0].parameters, u"http://example.test/cgi-bin/default.pl?11,how2-useBramble");
  EXPECT_EQ(os.shellRequests[1].parameters, u"http://example.test/cgi-bin/default.pl?11,helpCurrent");
}

}  // namespace
}  // namespace qh::builder::test

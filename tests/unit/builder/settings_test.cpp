/*
 * Tests how the builder's main window and Options dialog read, repair and write the settings file,
 * using the sandboxed machine, scripted UI and models that BuilderTest sets up. FormActivate runs
 * the startup path: it creates the settings folder, reads or writes the file, and opens any
 * command-line project. The Options buttons and the Enter key either write the fields back or
 * reread the file. Each test runs the models in order and checks the file's lines, the model
 * fields and the messages the UI received.
 */
#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

using Settings_ = BuilderTest;

const std::vector<text> kDefaultsFile = {
    u"[Crateline Wizard v2.00]",
    u"Company=",
    u"Feedback=",
    u"Logo=",
    u"Agreement=",
    u"Projects=",
    u"DeploySubFolder=_deployment",
    u"Hive=HKEY_LOCAL_MACHINE",
    u"Key=",
    u"RunBefore=",
    u"RunBeforeParam=",
    u"RunAfter=",
    u"RunAfterParam=",
    u"OpenDepFolder=0",
    u"CheckUpdates=1",
    u"Mode=SFX",
};

// Starts with no settings file, so FormActivate creates the folder chain under the roaming profile
// and writes the defaults without showing any message.
TEST_F(Settings_, FirstRunCreatesTheFoldersAndTheDefaults) {
  main.FormActivate();
  EXPECT_TRUE(os.dirExists(u"c:\\users\\user\\appdata\\roaming\\Quill-Heron\\Crateline Wizard"));
  EXPECT_EQ(linesOf(kSettingsFile), kDefaultsFile);
  EXPECT_TRUE(main.btnNew.enabled && main.btnOpen.enabled && main.btnSettings.enabled);
  EXPECT_FALSE(main.activityVisible);
  EXPECT_EQ(main.StatusText, u"Welcome");
  EXPECT_TRUE(ui.messages.empty());
}

// Two keys are spelled in upper case here (COMPANY and RUNBEFORE) to show that key matching
// ignores case, while Recent comes last, as the recent list's own entry.
TEST_F(Settings_, ReadsEveryKeyInAnyCaseAndWritesThemBack) {
  const std::vector<text> file = {
      u"[Crateline Wizard v2.00]",
      u"COMPANY=Quill",
      u"Feedback=mailto:x@y.test",
      u"Logo=c:\\art\\logo.png",
      u"Agreement=c:\\legal\\eula.txt",
      u"Projects=c:\\projects",
      u"DeploySubFolder=out",
      u"Hive=HKEY_CURRENT_USER",
      u"Key=Software\\Quill",
      u"RUNBEFORE=c:\\tools\\pre.bat",
      u"RunBeforeParam=-a",
      u"RunAfter=c:\\tools\\post.exe",
      u"RunAfterParam=-b",
      u"OpenDepFolder=1",
      u"CheckUpdates=0",
      u"Mode=Files",
      u"Recent=c:\\projects\\a.qhp",
  };
  putLines(kSettingsFile, file);
  main.FormActivate();
  EXPECT_EQ(options.settings.company, u"Quill");
  EXPECT_EQ(options.settings.runBefore, u"c:\\tools\\pre.bat");
  EXPECT_EQ(options.settings.projects, u"c:\\projects");
  EXPECT_EQ(options.settings.deploySubFolder, u"out");
  EXPECT_EQ(options.settings.hive, u"HKEY_CURRENT_USER");
  EXPECT_EQ(options.rootIndex(), 0);  // the Options dialog's drop-down shows it
  EXPECT_TRUE(options.settings.openDepFolder);
  EXPECT_FALSE(options.settings.checkUpdates);
  EXPECT_TRUE(main.modeFiles.checked);
  EXPECT_EQ(main.recent.paths, std::vector<text>{u"c:\\projects\\a.qhp"});
  EXPECT_EQ(main.recent.menu[0].caption, u"c:\\projects\\a.qhp");
  EXPECT_TRUE(main.recent.menu[0].visible);

  // Only the two upper-case lines change: rows 1 and 9 are written back with the canonical key
  // spelling, and every other row, Recent included, comes back exactly as it was read.
  std::vector<text> expected = file;
  expected[1] = u"Company=Quill";
  expected[9] = u"RunBefore=c:\\tools\\pre.bat";
  EXPECT_EQ(linesOf(kSettingsFile), expected);  // written back by the recent list
}

// Each case gives one line after the header and checks one rule: values are matched exactly, a
// value that is not recognised leaves the default in place, and a blank before "=" makes a
// different key.
TEST_F(Settings_, ValueRules) {
  struct Case {
    const char* name;
    text line;
    std::function<void(OptionsModel&, MainModel&)> check;
  } cases[] = {
      {"Mode=sfx is not SFX", u"Mode=sfx", [](OptionsModel&, MainModel& m) { EXPECT_TRUE(m.modeFiles.checked); }},
      {"CheckUpdates=yes leaves the box", u"CheckUpdates=yes", [](OptionsModel& o, MainModel&) { EXPECT_TRUE(o.settings.checkUpdates); }},
      {"OpenDepFolder=2 leaves the box", u"OpenDepFolder=2", [](OptionsModel& o, MainModel&) { EXPECT_FALSE(o.settings.openDepFolder); }},
      {"key with blank is another key", u"Company =x", [](OptionsModel& o, MainModel&) { EXPECT_EQ(o.settings.company, u""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scratch folder and a full set of models for each case, so one case's file and state
    // cannot affect the next.
    qh::test::ScratchDir dir("builder-values");
    qh::test::SandboxOs os2(dir.path());
    std::filesystem::create_directories(os2.nativePath(u"c:\\users\\user\\appdata\\roaming"));
    TextHandler th2(os2);
    qh::test::ScriptedUi ui2;
    EditFileModel files2(ui2);
    OptionsModel options2(os2, ui2, th2);
    MainModel main2(os2, ui2, th2, options2, files2);
    main2.startupDelaySeconds = 0;
    qh::test::writeBytes(os2.nativePath(kSettingsFile), "");
    writeTextFile(os2, kSettingsFile, {u"[Crateline Wizard v2.00]", c.line});
    main2.FormActivate();
    c.check(options2, main2);
  }
}

TEST_F(Settings_, DamagedFileIsKeptResetAndStartUpFinishes) {
  // The first line is not the header, so the file counts as damaged even though a valid Company
  // line follows it.
  put(kSettingsFile, "garbage\r\nCompany=Lost\r\n");
  main.commandLine = {u"c:\\p\\a.qhp"};
  putLines(u"c:\\p\\a.qhp", {u"[Crateline Project v2.00]", u"ProgName=From command line"});
  main.FormActivate();

  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
  EXPECT_NE(ui.messages[0].message.find(u"packsmith.ini.bak"), text::npos);
  // The backup holds the damaged bytes unchanged, and the warning message names it.
  EXPECT_EQ(qh::test::readBytes(os.nativePath(kSettingsFile + u".bak")), "garbage\r\nCompany=Lost\r\n");
  std::vector<text> lines = linesOf(kSettingsFile);
  EXPECT_EQ(lines.back(), u"Recent=c:\\p\\a.qhp");  // the project opened after the repair
  lines.pop_back();
  EXPECT_EQ(lines, kDefaultsFile);
  EXPECT_TRUE(main.btnNew.enabled && main.btnOpen.enabled && main.btnSettings.enabled);
  EXPECT_EQ(main.details.project.progName, u"From command line");

  // repaired once: a later reading says nothing
  options.Button2Click();
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(Settings_, CommandLineArgumentsJoinWithBlanks) {
  putLines(u"c:\\My Projects\\a.qhp", {u"[Crateline Project v2.00]", u"ProgName=Spaced"});
  // The path arrives split at its blank, and the two arguments are joined with a single blank into
  // c:\My Projects\a.qhp.
  main.commandLine = {u"c:\\My", u"Projects\\a.qhp"};
  main.FormActivate();  // the first run opens it too
  EXPECT_EQ(main.projectPath, u"c:\\My Projects\\a.qhp");
  EXPECT_EQ(main.details.project.progName, u"Spaced");
  EXPECT_EQ(main.saveState, SaveState::Saved);
}

TEST_F(Settings_, CancelRereadsTheFileButNeverReopensTheCommandLineProject) {
  putLines(u"c:\\p\\a.qhp", {u"[Crateline Project v2.00]", u"ProgName=Original"});
  main.commandLine = {u"c:\\p\\a.qhp"};
  main.FormActivate();
  // Edit2Change marks the project as changed, so a later reread of the settings must leave both
  // the edit and the Changed state alone.
  main.details.project.progName = u"Edited";
  main.Edit2Change();

  main.btnSettingsClick();
  EXPECT_TRUE(options.Visible);
  EXPECT_EQ(options.PageIndex, 0);
  options.settings.company = u"typed but cancelled";
  options.Button2Click();
  EXPECT_FALSE(options.Visible);
  // Cancel rereads the file, so the typed company is replaced by the empty value stored on disk.
  EXPECT_EQ(options.settings.company, u"");
  EXPECT_TRUE(main.btnSettings.enabled && main.Settings1.enabled);
  EXPECT_EQ(main.details.project.progName, u"Edited");
  EXPECT_EQ(main.saveState, SaveState::Changed);
}

TEST_F(Settings_, OkAndEnterWriteTheFields) {
  main.FormActivate();
  main.btnSettingsClick();
  options.settings.company = u"Acme";
  // A plain key press leaves the dialog open, and only Enter ('\r') acts like OK and writes the
  // file.
  options.Edit2KeyPress(u'a');
  EXPECT_TRUE(options.Visible);
  options.Edit2KeyPress(u'\r');
  EXPECT_FALSE(options.Visible);
  EXPECT_EQ(linesOf(kSettingsFile)[1], u"Company=Acme");
  EXPECT_TRUE(main.btnSettings.enabled);

  main.btnSettingsClick();
  options.settings.deploySubFolder = u"dist";
  options.Button1Click();
  // Row 6 of the default layout holds DeploySubFolder, so the OK button wrote this field in place.
  EXPECT_EQ(linesOf(kSettingsFile)[6], u"DeploySubFolder=dist");
}

TEST_F(Settings_, ReadingIsSkippedWhileTheDialogIsShown) {
  main.FormActivate();
  main.btnSettingsClick();
  options.settings.company = u"unsaved";
  // While the dialog is visible, loadINI leaves the fields untouched so that unsaved input
  // survives.
  options.loadINI();
  EXPECT_EQ(options.settings.company, u"unsaved");
}

TEST_F(Settings_, SetupFilesFolderFillsTheBrowserList) {
  put(u"c:\\payload\\one.dll", "x");
  put(u"c:\\payload\\two.exe", "x");
  putLines(kSettingsFile, {u"[Crateline Wizard v2.00]", u"SetupFiles=c:\\payload"});
  main.FormActivate();
  EXPECT_EQ(main.files.browserFiles.Items, (std::vector<text>{u"one.dll", u"two.exe"}));
  // The file is rewritten with the default keys only, so the line count matches the defaults and
  // the SetupFiles line is dropped.
  EXPECT_EQ(linesOf(kSettingsFile).size(), kDefaultsFile.size());  // read only, never written
}

TEST_F(Settings_, UnwritableSettingsFolderIsReported) {
  os.readOnlyPaths = {u"c:\\users\\user\\appdata\\roaming"};
  main.FormActivate();
  ASSERT_FALSE(ui.messages.empty());
  // The message names the vendor folder that could not be created under the read-only roaming
  // folder.
  EXPECT_NE(ui.messages[0].message.find(u"Quill-Heron"), text::npos);
  EXPECT_TRUE(main.btnNew.enabled);  // the builder is still usable
}

}  // namespace
}  // namespace qh::builder::test

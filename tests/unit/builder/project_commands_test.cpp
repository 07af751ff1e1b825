/*
 * Drives the main form's project commands through the builder fixture: New, Open, Save, Save As,
 * Close, Exit and the save question they share. Each test queues answers in ui (messageAnswers,
 * fileAnswers) before the command that asks, then checks the project fields, saveState, the
 * caption, the enabled commands and the lines written to the test file system. Opening and saving
 * go through the same project-file lines, so the reproducibility tests compare whole files.
 * Folders are created with put before any save into them.
 */
#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

using qh::test::ShownMessage;

// Lines of a full project in the order the writer emits them, so opening and saving must give back
// exactly these lines. It includes a Feedback value holding a further '=', empty Logo and Icon,
// and an association stored as "extension|program".
const std::vector<text> kFullProject = {
    u"[Crateline Project v2.00]",
    u"Company=Quill-Heron",
    u"ProgName=Demo Tool",
    u"Version=2.10",
    u"Logo=",
    u"Icon=",
    u"Agreement=c:\\src\\licence.txt",
    u"Feedback=mailto:a=b",
    u"Group=Minimal",
    u"Group=Extras",
    u"File=Minimal: c:\\src\\tool.exe (desktop)",
    u"File=Extras: c:\\src\\readme.txt,docs (copy)",
    u"Associate=.abc|tool.exe",
    u"Registry=HKEY_CURRENT_USER\\Software\\Example\\Colour= blue (string)",
};

class ProjectCommands : public BuilderTest {
 protected:
  // Each test starts with the form activated and no project open.
  void SetUp() override { main.FormActivate(); }
};

// A new project takes company, feedback and agreement from the option settings, starts at version
// 1.00 with the single group Minimal in every picker, and cannot be deployed yet.
TEST_F(ProjectCommands, NewStartsFromTheNewProjectDefaults) {
  options.settings.company = u"Acme Ltd";
  options.settings.feedback = u"support@acme.test";
  options.settings.agreement = u"c:\\legal\\eula.txt";
  main.btnNewClick();

  EXPECT_TRUE(main.pagesVisible);
  EXPECT_TRUE(main.closeButton.visible);
  EXPECT_EQ(main.details.project.company, u"Acme Ltd");
  EXPECT_EQ(main.details.project.feedback, u"support@acme.test");
  EXPECT_EQ(main.details.project.agreement, u"c:\\legal\\eula.txt");
  EXPECT_EQ(main.details.project.progName, u"");
  EXPECT_EQ(main.details.project.version, u"1.00");
  EXPECT_EQ(main.details.groups.Items, std::vector<text>{u"Minimal"});
  EXPECT_EQ(main.files.groupPicker.Text, u"Minimal");
  EXPECT_EQ(editFile.group.Text, u"Minimal");
  EXPECT_EQ(main.files.associationCounter, u"0/28");
  EXPECT_EQ(main.saveState, SaveState::New);
  EXPECT_TRUE(main.projectPath.empty());
  EXPECT_EQ(main.Caption, u"Crateline Wizard v2.00");
  EXPECT_TRUE(main.btnSave.enabled && main.SaveProject1.enabled && main.SaveAs1.enabled && main.Close1.enabled);
  EXPECT_FALSE(main.btnDeploy.enabled);
  EXPECT_TRUE(ui.messages.empty());  // no project was open: no question
}

// A path with no extension gets ".qhp", "notes.txt" is kept as typed, and "my.project" still gets
// ".qhp" appended.
TEST_F(ProjectCommands, SaveNamesTheFileByTheExtensionRule) {
  struct Case {
    const char16_t* chosen;
    const char16_t* written;
  } cases[] = {
      {u"c:\\p\\setup", u"c:\\p\\setup.qhp"},
      {u"c:\\p\\notes.txt", u"c:\\p\\notes.txt"},
      {u"c:\\p\\my.project", u"c:\\p\\my.project.qhp"},
  };
  // Creates a file in c:\p so the folder exists before saving into it.
  put(u"c:\\p\\keep", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.chosen));
    main.btnNewClick();
    // A No is queued so that a save question, if one is asked here, lets the new project go on.
    ui.messageAnswers = {MsgResult::No};
    ui.fileAnswers = {text(c.chosen)};
    EXPECT_TRUE(main.btnSaveClick());
    EXPECT_EQ(main.projectPath, c.written);
    EXPECT_TRUE(os.fileExists(c.written));
    EXPECT_EQ(main.saveState, SaveState::Saved);
    EXPECT_EQ(main.StatusText, u"Saved");
    EXPECT_EQ(main.recent.paths.front(), c.written);
  }
  // The caption names only the file of the last save, not its folder.
  EXPECT_EQ(main.Caption, u"Crateline Wizard v2.00: my.project.qhp");
}

TEST_F(ProjectCommands, OpenThenSaveReproducesTheFile) {
  // The program named by the File= line exists, which, with the details filled in, enables Deploy
  // after opening.
  put(u"c:\\src\\tool.exe", "MZ");
  putLines(u"c:\\p\\demo.qhp", kFullProject);
  ASSERT_TRUE(main.openProject(u"c:\\p\\demo.qhp"));

  EXPECT_EQ(main.details.project.progName, u"Demo Tool");
  EXPECT_EQ(main.details.project.feedback, u"mailto:a=b");
  // The "extension|program" form of the file is shown as "extension > program" in the list.
  EXPECT_EQ(main.files.associations.Items, std::vector<text>{u".abc > tool.exe"});
  EXPECT_EQ(main.files.associationCounter, u"1/28");
  EXPECT_EQ(main.files.groupPicker.Items, (std::vector<text>{u"Minimal", u"Extras"}));
  EXPECT_EQ(main.saveState, SaveState::Saved);
  EXPECT_EQ(main.Caption, u"Crateline Wizard v2.00: demo.qhp");
  EXPECT_TRUE(main.btnDeploy.enabled);  // details complete and a program listed

  EXPECT_TRUE(main.btnSaveClick());
  // Saving without an edit writes back the same lines as were read, in the same order.
  EXPECT_EQ(linesOf(u"c:\\p\\demo.qhp"), kFullProject);
}

// The optional Copyright field of the Setup Details page: opened into its edit, an edit of the
// project when typed, handed to the deployment, and written back only while it holds something.
TEST_F(ProjectCommands, CopyrightIsKeptInTheProjectFileOnlyWhenSet) {
  put(u"c:\\src\\tool.exe", "MZ");
  std::vector<text> withCopyright = kFullProject;
  withCopyright.insert(withCopyright.begin() + 8, u"Copyright=\u00a9 2026 Quill-Heron");
  putLines(u"c:\\p\\demo.qhp", withCopyright);
  ASSERT_TRUE(main.openProject(u"c:\\p\\demo.qhp"));
  EXPECT_EQ(main.details.project.copyright, u"\u00a9 2026 Quill-Heron");
  EXPECT_EQ(main.deployRequest().project.copyright, u"\u00a9 2026 Quill-Heron");
  EXPECT_TRUE(main.btnSaveClick());
  EXPECT_EQ(linesOf(u"c:\\p\\demo.qhp"), withCopyright);

  main.details.project.copyright.clear();
  main.Edit2Change();  // what the page does as the field is typed in
  EXPECT_EQ(main.saveState, SaveState::Changed);
  EXPECT_TRUE(main.btnSaveClick());
  EXPECT_EQ(linesOf(u"c:\\p\\demo.qhp"), kFullProject);

  main.details.project.copyright = u"left over";
  main.btnNewClick();
  EXPECT_EQ(main.details.project.copyright, u"");
}

// "Install for:" and "64-bit program" are edits like any other: they mark the project, are saved
// after Version=, come back on opening, and a new project starts as all users, 32-bit.
TEST_F(ProjectCommands, InstallForAnd64BitAreSavedAndOpened) {
  put(u"c:\\p\\keep", "");
  main.btnNewClick();
  main.details.installForChange(formats::InstallScope::Ask);
  main.details.program64Click(true);
  EXPECT_EQ(main.saveState, SaveState::Changed);
  ui.fileAnswers.push_back(text(u"c:\\p\\scoped.qhp"));
  ASSERT_TRUE(main.btnSaveClick());
  const std::vector<text> lines = linesOf(u"c:\\p\\scoped.qhp");
  ASSERT_GE(lines.size(), 6u);
  // The header is at 0 and Company, ProgName and Version at 1 to 3, so the two settings land at 4
  // and 5.
  EXPECT_EQ(lines[4], u"Scope=ask");
  EXPECT_EQ(lines[5], u"Arch=x64");

  main.btnNewClick();
  EXPECT_EQ(main.project().scope, formats::InstallScope::Machine);
  EXPECT_FALSE(main.project().x64);
  ASSERT_TRUE(main.openProject(u"c:\\p\\scoped.qhp"));
  EXPECT_EQ(main.project().scope, formats::InstallScope::Ask);
  EXPECT_TRUE(main.project().x64);
}

// The compression marks of the Deployment Mode menu show the project's choice: choosing the
// other one is an edit, choosing the marked one is none, and an opened file brings its own.
TEST_F(ProjectCommands, CompressionMarksFollowTheProject) {
  put(u"c:\\p\\keep", "");
  main.btnNewClick();
  ui.fileAnswers.push_back(text(u"c:\\p\\fast.qhp"));
  ASSERT_TRUE(main.btnSaveClick());
  // Small is already the choice, so clicking it is no edit and the project stays Saved.
  main.compressionSmallClick();
  EXPECT_EQ(main.saveState, SaveState::Saved);
  main.compressionFastClick();
  EXPECT_EQ(main.saveState, SaveState::Changed);
  EXPECT_TRUE(main.compressionFast.checked);
  EXPECT_FALSE(main.compressionSmall.checked);
  ASSERT_TRUE(main.btnSaveClick());
  const std::vector<text> lines = linesOf(u"c:\\p\\fast.qhp");
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Compression=fast"), lines.end());

  // A new project goes back to small compression, and opening the saved file brings fast back
  // along with its menu mark.
  main.btnNewClick();
  EXPECT_TRUE(main.compressionSmall.checked);
  EXPECT_FALSE(main.compressionFast.checked);
  ASSERT_TRUE(main.openProject(u"c:\\p\\fast.qhp"));
  EXPECT_EQ(main.project().compression, Compression::Fast);
  EXPECT_TRUE(main.compressionFast.checked);
  EXPECT_FALSE(main.compressionSmall.checked);
}

TEST_F(ProjectCommands, VersionOneFileIsWrittenBackAsVersionTwo) {
  // A version 1 header is accepted, and saving rewrites it with the version 2 header.
  putLines(u"c:\\p\\old.qhp", {u"[Crateline Project v1.00]", u"ProgName=Old", u"Group=Minimal"});
  ASSERT_TRUE(main.openProject(u"c:\\p\\old.qhp"));
  ASSERT_TRUE(main.btnSaveClick());
  const auto lines = linesOf(u"c:\\p\\old.qhp");
  EXPECT_EQ(lines.front(), u"[Crateline Project v2.00]");
  // Index 2 because the writer always emits Company= at index 1, even when the old file had none.
  EXPECT_EQ(lines[2], u"ProgName=Old");
}

TEST_F(ProjectCommands, BadOrMissingFileLeavesTheOpenProjectAlone) {
  main.btnNewClick();
  main.details.project.progName = u"Unsaved name";
  main.Edit2Change();
  // The header names a different program, so the file is refused before any of it replaces the
  // open project.
  putLines(u"c:\\p\\bad.qhp", {u"[Heron Installer v2.00]", u"ProgName=Other"});

  EXPECT_FALSE(main.openProject(u"c:\\p\\bad.qhp"));
  EXPECT_EQ(ui.lastMessage().message, u"Invalid project file!");
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Error);

  EXPECT_FALSE(main.openProject(u"c:\\p\\missing.qhp"));
  // For a missing file the error message names the path.
  EXPECT_NE(ui.lastMessage().message.find(u"c:\\p\\missing.qhp"), text::npos);
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Error);

  // After both failures the unsaved edit, its Changed marker and the empty recent list are as they
  // were.
  EXPECT_EQ(main.details.project.progName, u"Unsaved name");
  EXPECT_EQ(main.saveState, SaveState::Changed);
  EXPECT_TRUE(main.recent.paths.empty());
}

TEST_F(ProjectCommands, ReadsAnsiTextWithAnyLineEnd) {
  // Windows-1252: 0xE9 is "e" with acute accent; LF-only and CR LF lines mixed.
  put(u"c:\\p\\ansi.qhp", "[Crateline Project v2.00]\nCompany=Caf\xE9 Ltd\r\nProgName=Men\xFC\n");
  ASSERT_TRUE(main.openProject(u"c:\\p\\ansi.qhp"));
  EXPECT_EQ(main.details.project.company, u"Caf\u00E9 Ltd");
  EXPECT_EQ(main.details.project.progName, u"Men\u00FC");
  ASSERT_TRUE(main.btnSaveClick());
  const std::string bytes = qh::test::readBytes(os.nativePath(u"c:\\p\\ansi.qhp"));
  // Saving writes the same single-byte characters back and ends every line with CR LF.
  EXPECT_NE(bytes.find("Company=Caf\xE9 Ltd\r\nProgName=Men\xFC\r\n"), std::string::npos);
}

TEST_F(ProjectCommands, FileWithoutGroupsOpensWithEmptyPickers) {
  putLines(u"c:\\p\\g.qhp", {u"[Crateline Project v2.00]", u"ProgName=x"});
  ASSERT_TRUE(main.openProject(u"c:\\p\\g.qhp"));
  // With no Group= lines every group picker is empty and none has a selected text.
  EXPECT_TRUE(main.details.groups.Items.empty());
  EXPECT_TRUE(main.files.groupPicker.Items.empty());
  EXPECT_EQ(main.files.groupPicker.Text, u"");
  EXPECT_TRUE(editFile.group.Items.empty());
}

TEST_F(ProjectCommands, OpeningReplacesTheAssociationsOfThePreviousProject) {
  putLines(u"c:\\p\\a.qhp", {u"[Crateline Project v2.00]", u"Associate=.a|a.exe", u"Associate=.b|a.exe"});
  putLines(u"c:\\p\\b.qhp", {u"[Crateline Project v2.00]", u"Associate=.c|c.exe"});
  main.openProject(u"c:\\p\\a.qhp");
  main.openProject(u"c:\\p\\b.qhp");
  // The second open replaces the list of the first, so its counter counts one.
  EXPECT_EQ(main.files.associations.Items, std::vector<text>{u".c > c.exe"});
  EXPECT_EQ(main.files.associationCounter, u"1/28");
}

TEST_F(ProjectCommands, SaveQuestionPaths) {
  put(u"c:\\p\\keep", "");
  // New on an untouched new project still asks, since it was never saved; No goes on.
  main.btnNewClick();
  ui.messageAnswers = {MsgResult::No};
  main.btnNewClick();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].message, u"Would you like to save current changes first?");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Confirmation);
  EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);

  // Yes saves, then the command goes on.
  main.details.project.progName = u"First";
  ui.messageAnswers = {MsgResult::Yes};
  ui.fileAnswers = {text(u"c:\\p\\first")};
  main.btnNewClick();
  // The chosen name "first" was saved as first.qhp before New went on and cleared the program
  // name.
  EXPECT_EQ(linesOf(u"c:\\p\\first.qhp")[2], u"ProgName=First");
  EXPECT_EQ(main.details.project.progName, u"");

  // Yes with the save dialog cancelled keeps the project: nothing is dropped.
  main.details.project.progName = u"Second";
  main.Edit2Change();
  ui.messageAnswers = {MsgResult::Yes};
  // A nullopt file answer stands for a cancelled save dialog. Both New and Close then stop and
  // keep the project.
  ui.fileAnswers = {std::nullopt};
  main.btnNewClick();
  EXPECT_EQ(main.details.project.progName, u"Second");
  ui.messageAnswers = {MsgResult::Yes};
  ui.fileAnswers = {std::nullopt};
  main.Close1Click();
  EXPECT_TRUE(main.pagesVisible);

  // A saved project asks nothing.
  ui.fileAnswers = {text(u"c:\\p\\second.qhp")};
  main.btnSaveClick();
  // Counts the messages so far; closing the now-saved project must add none.
  const size_t asked = ui.messages.size();
  main.Close1Click();
  EXPECT_EQ(ui.messages.size(), asked);
}

TEST_F(ProjectCommands, CloseHidesTheProjectAndItsCommands) {
  put(u"c:\\src\\tool.exe", "MZ");
  putLines(u"c:\\p\\demo.qhp", kFullProject);
  main.openProject(u"c:\\p\\demo.qhp");
  main.Close1Click();
  EXPECT_FALSE(main.pagesVisible);
  EXPECT_FALSE(main.closeButton.visible);
  // Closing disables Deploy, the deployment menu items and every save and close command, while New
  // and Open stay enabled.
  EXPECT_FALSE(main.btnDeploy.enabled || main.DeployEXE1.enabled || main.DeploymentMode1.enabled);
  EXPECT_FALSE(main.btnSave.enabled || main.SaveProject1.enabled || main.SaveAs1.enabled || main.Close1.enabled);
  EXPECT_TRUE(main.projectPath.empty());
  EXPECT_EQ(main.Caption, u"Crateline Wizard v2.00");
  EXPECT_TRUE(main.btnNew.enabled && main.btnOpen.enabled);
}

// Save As clears the project path before its dialog, so a cancelled Save As still makes the next
// Save ask for a file.
TEST_F(ProjectCommands, SaveAsForgetsThePathEvenWhenCancelled) {
  put(u"c:\\p\\keep", "");
  main.btnNewClick();
  ui.fileAnswers = {text(u"c:\\p\\one.qhp")};
  main.btnSaveClick();
  ui.fileAnswers = {std::nullopt};
  main.SaveAs1Click();
  EXPECT_TRUE(main.projectPath.empty());
  ui.fileAnswers = {text(u"c:\\p\\two.qhp")};
  main.btnSaveClick();
  EXPECT_EQ(main.projectPath, u"c:\\p\\two.qhp");
  // Three dialogs were shown: the first save, the cancelled Save As and the second save.
  EXPECT_EQ(ui.dialogTitles.size(), 3u);
}

TEST_F(ProjectCommands, OpenDialogReadsTheChosenFile) {
  putLines(u"c:\\p\\o.qhp", {u"[Crateline Project v2.00]", u"ProgName=Opened"});
  ui.fileAnswers = {text(u"c:\\p\\o.qhp")};
  main.btnOpenClick();
  EXPECT_EQ(main.details.project.progName, u"Opened");
  ui.fileAnswers = {std::nullopt};
  // A cancelled open dialog leaves the open project as it was.
  main.btnOpenClick();  // cancelled: nothing changes
  EXPECT_EQ(main.details.project.progName, u"Opened");
}

TEST_F(ProjectCommands, DialogsStartInTheDefaultProjectFolderWhenItExists) {
  options.settings.projects = u"c:\\projects";
  ui.fileAnswers = {std::nullopt};
  main.btnOpenClick();
  ASSERT_EQ(ui.fileRequests.size(), 1u);
  // The default project folder does not exist yet, so the dialog starts with no folder and the
  // single *.qhp filter.
  EXPECT_EQ(ui.fileRequests[0].initialDir, u"");  // not there yet
  ASSERT_EQ(ui.fileRequests[0].filters.size(), 1u);
  EXPECT_EQ(ui.fileRequests[0].filters[0].description, u"Project Files (*.qhp)");
  EXPECT_EQ(ui.fileRequests[0].filters[0].pattern, u"*.qhp");

  // Once the folder exists, the open dialog, the save dialog and the details page's file picker
  // all start in it.
  put(u"c:\\projects\\keep", "");
  ui.fileAnswers = {std::nullopt};
  main.btnOpenClick();
  main.btnNewClick();
  ui.fileAnswers = {std::nullopt};
  main.btnSaveClick();
  ASSERT_EQ(ui.fileRequests.size(), 3u);
  EXPECT_EQ(ui.fileRequests[1].initialDir, u"c:\\projects");
  EXPECT_EQ(ui.fileRequests[2].initialDir, u"c:\\projects");
  EXPECT_EQ(main.details.pickerInitialDir, u"c:\\projects");
}

TEST_F(ProjectCommands, SaveFailureIsReportedAndKeepsTheMarker) {
  put(u"c:\\locked\\keep", "");
  // Saves into c:\locked fail, as if access were denied.
  os.readOnlyPaths = {u"c:\\locked"};
  main.btnNewClick();
  main.Edit2Change();
  ui.fileAnswers = {text(u"c:\\locked\\p.qhp")};
  EXPECT_FALSE(main.btnSaveClick());
  EXPECT_EQ(ui.lastMessage().message, u"Cannot create file \"c:\\locked\\p.qhp\". Access is denied.");
  // The failed save reports the path and the reason and keeps the project Changed, without the
  // Saved status.
  EXPECT_EQ(main.saveState, SaveState::Changed);
  EXPECT_NE(main.StatusText, u"Saved");
}

TEST_F(ProjectCommands, ExitWritesSettingsAsksAndEnds) {
  main.btnNewClick();
  // Switches the deployment mode to Files, which Exit must write to the settings file as
  // Mode=Files.
  main.modeFilesClick();
  ui.messageAnswers = {MsgResult::No};
  // Exit asks the save question, and after No it ends the program with exit code 0.
  main.btnexitClick();
  EXPECT_TRUE(main.Terminated);
  EXPECT_EQ(main.ExitCode, 0);
  EXPECT_EQ(ui.lastMessage().message, u"Would you like to save current changes first?");
  const auto lines = linesOf(kSettingsFile);
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Mode=Files"), lines.end());
}

}  // namespace
}  // namespace qh::builder::test

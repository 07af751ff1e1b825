/*
 * Tests for the builder's files page, run on a sandbox with a folder whose name holds " (x86)" and
 * a file whose name holds a comma. SetUp fills that folder, starts a new project with company and
 * name set, and points the folder tree at it, so the browser lists its files. Commands are the
 * page's button handlers. The edit dialog is driven from ui.onPump, which runs while the page
 * waits for the dialog. Checks cover the entry list text, the save state, the deploy button and
 * the page's button states.
 */
#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

class FilesPage : public BuilderTest {
 protected:
  void SetUp() override {
    put(u"c:\\src\\App (x86)\\tool.exe", "MZ");
    put(u"c:\\src\\App (x86)\\readme.txt", "r");
    put(u"c:\\src\\App (x86)\\data,1.bin", "d");
    // Company and name are set after New, because New starts an empty project.
    startAndNew();
    main.details.project.company = u"Acme";
    main.details.project.progName = u"Tool";
    main.files.DirectoryOutline1Change(u"c:\\src\\App (x86)");
  }
  void selectInBrowser(std::initializer_list<const char16_t*> names) {
    // Marks every browser item whose text equals one of the names; other marks stay as they were.
    for (size_t i = 0; i < main.files.browserFiles.Items.size(); ++i)
      for (const char16_t* n : names)
        if (main.files.browserFiles.Items[i] == n) main.files.browserFiles.Selected[i] = true;
  }
};

TEST_F(FilesPage, BrowserListsTheTreeFolder) {
  // The browser lists the folder's files sorted by name.
  EXPECT_EQ(main.files.browserFiles.Items, (std::vector<text>{u"data,1.bin", u"readme.txt", u"tool.exe"}));
}

TEST_F(FilesPage, IncludeBuildsEntriesWithGroupSubFolderAndKind) {
  main.files.subFolder = u"bin";
  main.files.targetKind = FileKind::Desktop;
  selectInBrowser({u"tool.exe", u"data,1.bin"});
  // The entries follow browser order and each gets the page's group, sub folder and kind; with
  // company and name set, the first executable enables Deploy.
  main.files.BitBtn10Click();
  EXPECT_EQ(main.files.entries.Items,
            (std::vector<text>{u"Minimal: c:\\src\\App (x86)\\data,1.bin,bin (desktop)",
                               u"Minimal: c:\\src\\App (x86)\\tool.exe,bin (desktop)"}));
  EXPECT_TRUE(main.btnDeploy.enabled);

  // every reader gets the path back whole
  const FileEntry e = main.files.parseEntry(main.files.entries.Items[0]);
  EXPECT_EQ(e.path, u"c:\\src\\App (x86)\\data,1.bin");
  EXPECT_EQ(e.subFolder, u"bin");
  EXPECT_EQ(e.kind(), FileKind::Desktop);
}

TEST_F(FilesPage, IncludeSkipsListedPathsOnly) {
  // The first entry names tool.exe in other case; readme.txt.bak is a different path from
  // readme.txt.
  main.files.entries.SetItems({u"Minimal: C:\\SRC\\App (x86)\\TOOL.EXE (copy)", u"Minimal: c:\\src\\App (x86)\\readme.txt.bak (copy)"});
  main.saveState = SaveState::Saved;
  selectInBrowser({u"tool.exe", u"readme.txt"});
  main.files.BitBtn10Click();
  // The two listed entries plus readme.txt make three; tool.exe matches "TOOL.EXE" ignoring case.
  ASSERT_EQ(main.files.entries.Count(), 3);  // the same file in other case is skipped, readme.txt is not
  EXPECT_EQ(main.files.entries.Items[2], u"Minimal: c:\\src\\App (x86)\\readme.txt (copy)");

  main.saveState = SaveState::Saved;
  main.files.browserFiles.Selected.assign(main.files.browserFiles.Items.size(), false);
  // Even a run that adds nothing moves the state from Saved to Changed.
  main.files.BitBtn10Click();  // nothing selected: nothing added, still marked
  EXPECT_EQ(main.files.entries.Count(), 3);
  EXPECT_EQ(main.saveState, SaveState::Changed);
}

TEST_F(FilesPage, MoreThanAThousandFilesAreRefusedWhole) {
  // 1001 selected items, one over the limit that the warning names.
  main.files.browserFiles.Items.assign(1001, u"f.txt");
  main.files.browserFiles.Selected.assign(1001, true);
  main.files.BitBtn10Click();
  // The list stays empty: no part of the selection is added.
  EXPECT_TRUE(main.files.entries.Items.empty());
  EXPECT_NE(ui.lastMessage().message.find(u"1000"), text::npos);
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Warning);
}

// The dialog comes first; once it is on screen it asks for the file, and the picker does not
// pass for the dialog.
TEST_F(FilesPage, AddFileShowsTheDialogThenAsksForTheFile) {
  main.files.targetKind = FileKind::Startup;
  // Each file request takes the next answer in order; this one answer serves the request FormShow
  // makes.
  ui.fileAnswers = {text(u"c:\\src\\App (x86)\\tool.exe")};
  // Runs while BitBtn11Click waits on the dialog, so the checks see the dialog as it shows.
  ui.onPump = [&] {
    EXPECT_TRUE(editFile.Visible);
    EXPECT_TRUE(ui.fileRequests.empty());  // nothing over the dialog before it shows
    EXPECT_EQ(editFile.Caption, u"Add file");
    EXPECT_EQ(editFile.ConfirmCaption, u"Add");
    EXPECT_EQ(editFile.group.Text, u"Minimal");
    EXPECT_EQ(editFile.Kind, FileKind::Startup);
    // FormShow is what asks for the file, which is why no request exists before this call.
    editFile.FormShow();
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].title, u"Select File");
    EXPECT_EQ(ui.fileRequests[0].initialDir, u"c:\\src\\App (x86)");  // where the browser is
    EXPECT_EQ(editFile.FileName, u"c:\\src\\App (x86)\\tool.exe");
    editFile.subFolder = u"bin\\x64";
    // Confirming closes the dialog and lets BitBtn11Click add the entry with the chosen sub folder
    // and kind.
    editFile.ConfirmClick();
  };
  main.files.BitBtn11Click();
  EXPECT_FALSE(editFile.Visible);
  EXPECT_EQ(main.files.entries.Items, std::vector<text>{u"Minimal: c:\\src\\App (x86)\\tool.exe,bin\\x64 (startup)"});
  EXPECT_EQ(main.saveState, SaveState::Changed);
}

TEST_F(FilesPage, AddFileWithThePickerCancelledWaitsForBrowseOrCancel) {
  // Picker cancelled as the dialog shows: the dialog stays, empty; Browse... picks the file.
  ui.fileAnswers = {std::nullopt, text(u"c:\\src\\App (x86)\\readme.txt")};
  ui.onPump = [&] {
    editFile.FormShow();
    EXPECT_TRUE(editFile.Visible);
    EXPECT_TRUE(editFile.FileName.empty());
    editFile.BrowseClick();
    EXPECT_EQ(editFile.FileName, u"c:\\src\\App (x86)\\readme.txt");
    editFile.ConfirmClick();
  };
  main.files.BitBtn11Click();
  // No sub folder was set, so the entry has no ",sub" part and keeps the default copy kind.
  EXPECT_EQ(main.files.entries.Items, std::vector<text>{u"Minimal: c:\\src\\App (x86)\\readme.txt (copy)"});

  // No file at all: Add asks once more and stays open; Cancel leaves the list alone.
  ui.fileAnswers = {std::nullopt, std::nullopt};
  ui.onPump = [&] {
    editFile.FormShow();
    // With no file chosen, Add asks again; that picker is cancelled too, so the dialog stays open.
    editFile.ConfirmClick();
    EXPECT_TRUE(editFile.Visible);
    editFile.CancelClick();
  };
  main.files.BitBtn11Click();
  EXPECT_EQ(main.files.entries.Count(), 1);
  EXPECT_FALSE(editFile.Visible);
}

TEST_F(FilesPage, EditFileKeepsEachEntrysOwnPath) {
  main.files.entries.SetItems({u"Minimal: c:\\src\\App (x86)\\tool.exe (desktop)",
                          u"Docs: c:\\src\\App (x86)\\readme.txt,doc (copy)"});
  // Select adds to the selection, so both entries are edited in one command.
  main.files.entries.Select(0);
  main.files.entries.Select(1);
  std::vector<text> seen;
  // While the dialog is up, the list is tinted and disabled and the add, edit and remove buttons
  // are hidden.
  ui.onPump = [&] {
    EXPECT_TRUE(main.files.entries.tinted);
    EXPECT_FALSE(main.files.entries.enabled);
    EXPECT_FALSE(main.files.addFileButton.visible || main.files.editFileButton.visible || main.files.removeFileButton.visible);
    EXPECT_EQ(editFile.Caption, u"Edit file");
    EXPECT_EQ(editFile.ConfirmCaption, u"Change");
    seen.push_back(editFile.group.Text + u"|" + editFile.subFolder + u"|" + editFile.FileName);
    // Only readme.txt's entry is changed; tool.exe's entry is cancelled and must keep its own
    // path.
    if (editFile.FileName.ends_with(u"readme.txt")) {
      EXPECT_EQ(editFile.Kind, FileKind::Copy);
      editFile.subFolder.clear();
      editFile.Kind = FileKind::Desktop;
      editFile.ConfirmClick();
    } else {
      EXPECT_EQ(editFile.Kind, FileKind::Desktop);
      editFile.CancelClick();
    }
  };
  main.files.BitBtn4Click();
  // The dialog visits the selected entries from the bottom up: Docs' readme.txt first, then
  // tool.exe.
  EXPECT_EQ(seen, (std::vector<text>{u"Docs|doc|c:\\src\\App (x86)\\readme.txt",
                                     u"Minimal||c:\\src\\App (x86)\\tool.exe"}));
  EXPECT_EQ(main.files.entries.Items[0], u"Minimal: c:\\src\\App (x86)\\tool.exe (desktop)");
  // The sub folder was cleared and the kind set to desktop, so ",doc" is gone.
  EXPECT_EQ(main.files.entries.Items[1], u"Docs: c:\\src\\App (x86)\\readme.txt (desktop)");
  EXPECT_FALSE(main.files.entries.tinted);
  EXPECT_TRUE(main.files.addFileButton.visible && main.files.editFileButton.visible && main.files.removeFileButton.visible);
}

TEST_F(FilesPage, ClosingTheProjectDuringTheDialogDropsTheEdit) {
  main.files.entries.SetItems({u"Minimal: c:\\a\\one.exe (copy)"});
  main.files.entries.Select(0);
  ui.onPump = [&] {
    // Answering No to the save prompt lets New clear the project while the dialog is open.
    ui.messageAnswers = {MsgResult::No};
    main.btnNewClick();
    editFile.subFolder = u"late";
    editFile.ConfirmClick();
  };
  main.files.BitBtn4Click();
  // The late Confirm finds the project gone and writes nothing back into the new, empty list.
  EXPECT_TRUE(main.files.entries.Items.empty());
}

TEST_F(FilesPage, TheDialogServesOneCommandAtATime) {
  main.files.entries.SetItems({u"Minimal: c:\\a\\one.exe (copy)"});
  main.files.entries.Select(0);
  ui.fileAnswers = {text(u"c:\\a\\two.exe")};
  ui.onPump = [&] {
    // The dialog already serves Add file, so this Edit command neither takes it over nor changes
    // its caption.
    main.files.BitBtn4Click();  // "Edit file..." while "Add file" waits
    EXPECT_EQ(editFile.Caption, u"Add file");
    editFile.ConfirmClick();
  };
  main.files.BitBtn11Click();
  EXPECT_EQ(main.files.entries.Items,
            (std::vector<text>{u"Minimal: c:\\a\\one.exe (copy)", u"Minimal: c:\\a\\two.exe (copy)"}));
}

TEST_F(FilesPage, RemoveTakesTheFilesAssociationsAlong) {
  main.files.entries.SetItems({u"Minimal: c:\\a\\tool.exe (copy)", u"Minimal: c:\\a\\mytool.exe (copy)"});
  // ".c > TOOL.EXE" matches tool.exe ignoring case; ".b > mytool.exe" ends in the same letters but
  // names another program.
  main.files.associations.SetItems({u".a > tool.exe", u".b > mytool.exe", u".c > TOOL.EXE"});
  // Edit2Change brings the deploy button up to date before the removals are checked.
  main.Edit2Change();
  ASSERT_TRUE(main.btnDeploy.enabled);
  main.files.entries.Select(0);
  main.files.BitBtn3Click();
  EXPECT_EQ(main.files.associations.Items, std::vector<text>{u".b > mytool.exe"});
  // The counter shows one association left.
  EXPECT_EQ(main.files.associationCounter, u"1/28");
  main.files.entries.Select(0);
  main.files.BitBtn3Click();
  EXPECT_TRUE(main.files.entries.Items.empty());
  EXPECT_TRUE(main.files.associations.Items.empty());
  // With no entries left, Deploy and the associate button go off.
  EXPECT_FALSE(main.btnDeploy.enabled);
  EXPECT_FALSE(main.files.associateButton.enabled);
}

TEST_F(FilesPage, DefaultProjectFolderOpensTheTreeAlongIt) {
  put(u"c:\\Projects\\App\\notes.txt", "n");
  // The setting is in lower case with a closing "\"; the disk has "Projects\App".
  options.settings.projects = u"c:\\projects\\app\\";
  ui.messageAnswers = {MsgResult::No};
  main.btnNewClick();
  EXPECT_EQ(main.files.folderTree.Drive, u"c:\\");
  // The tree opens each level under the names as found on disk.
  EXPECT_EQ(main.files.folderTree.Expanded, (std::vector<text>{u"c:\\", u"Projects", u"App"}));
  EXPECT_EQ(main.files.browserFiles.Items, std::vector<text>{u"notes.txt"});
  // The details page's picker starts at the setting's text as given.
  EXPECT_EQ(main.details.pickerInitialDir, u"c:\\projects\\app\\");
  ASSERT_GE(main.files.driveIndex, 0);
  EXPECT_EQ(main.files.drives[main.files.driveIndex].Caption, u"C:");
}

// A sandbox whose drive list has one drive of each kind the browser maps to a picture.
class DrivesOs : public qh::test::SandboxOs {
 public:
  using SandboxOs::SandboxOs;
  // Each drive is a root path, a kind and a label; only c: has a label.
  std::vector<Drive> drives() override {
    return {{u"a:\\", DriveKind::Removable, u""}, {u"c:\\", DriveKind::Fixed, u"System"},
            {u"d:\\", DriveKind::CdRom, u""}, {u"z:\\", DriveKind::Remote, u""}};
  }
};

TEST(FileBrowser, DriveListShowsKindsAndStartsOnC) {
  qh::test::ScratchDir dir("builder-drives");
  DrivesOs os(dir.path());
  TextHandler th(os);
  qh::test::ScriptedUi ui;
  EditFileModel files(ui);
  OptionsModel options(os, ui, th);
  MainModel main(os, ui, th, options, files);
  main.files.fillDrives();
  ASSERT_EQ(main.files.drives.size(), 4u);
  // Removable drives get picture 1, fixed and remote drives picture 0, CD drives picture 2.
  EXPECT_EQ(main.files.drives[0].ImageIndex, 1);
  EXPECT_EQ(main.files.drives[1].ImageIndex, 0);
  // A label is shown in brackets after the drive letter.
  EXPECT_EQ(main.files.drives[1].Caption, u"C: [System]");
  EXPECT_EQ(main.files.drives[2].ImageIndex, 2);
  EXPECT_EQ(main.files.drives[3].ImageIndex, 0);
  EXPECT_EQ(main.files.driveIndex, 1);
  EXPECT_EQ(main.files.folderTree.Directory, u"c:\\");
  main.files.ComboBoxEx1Change(2);
  EXPECT_EQ(main.files.folderTree.Drive, u"d:\\");
  EXPECT_EQ(main.files.folderTree.Expanded, std::vector<text>{u"d:\\"});
}

}  // namespace
}  // namespace qh::builder::test

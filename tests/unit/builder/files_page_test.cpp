#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

class FilesPage : public BuilderTest {
 protected:
  void SetUp() override {
    put(u"c:\\src\\App (x86)\\tool.exe", "MZ");
    put(u"c:\\src\\App (x86)\\readme.txt", "r");
    put(u"c:\\src\\App (x86)\\data,1.bin", "d");
    startAndNew();
    main.Edit2 = u"Acme";
    main.Edit3 = u"Tool";
    main.DirectoryOutline1Change(u"c:\\src\\App (x86)");
  }
  void selectInBrowser(std::initializer_list<const char16_t*> names) {
    for (size_t i = 0; i < main.FileList1.Items.size(); ++i)
      for (const char16_t* n : names)
        if (main.FileList1.Items[i] == n) main.FileList1.Selected[i] = true;
  }
};

TEST_F(FilesPage, BrowserListsTheTreeFolder) {
  EXPECT_EQ(main.FileList1.Items, (std::vector<text>{u"data,1.bin", u"readme.txt", u"tool.exe"}));
}

TEST_F(FilesPage, IncludeBuildsEntriesWithGroupSubFolderAndKind) {
  main.Edit8 = u"bin";
  main.targetKind = FileKind::Desktop;
  selectInBrowser({u"tool.exe", u"data,1.bin"});
  main.BitBtn10Click();
  EXPECT_EQ(main.ListBox1.Items,
            (std::vector<text>{u"Minimal: c:\\src\\App (x86)\\data,1.bin,bin (desktop)",
                               u"Minimal: c:\\src\\App (x86)\\tool.exe,bin (desktop)"}));
  EXPECT_TRUE(main.btnDeploy.Enabled);

  // every reader gets the path back whole
  const FileEntry e = main.parseEntry(main.ListBox1.Items[0]);
  EXPECT_EQ(e.path, u"c:\\src\\App (x86)\\data,1.bin");
  EXPECT_EQ(e.subFolder, u"bin");
  EXPECT_EQ(e.kind(), FileKind::Desktop);
}

TEST_F(FilesPage, IncludeSkipsListedPathsOnly) {
  main.ListBox1.SetItems({u"Minimal: C:\\SRC\\App (x86)\\TOOL.EXE (copy)", u"Minimal: c:\\src\\App (x86)\\readme.txt.bak (copy)"});
  main.Label7 = u"saved";
  selectInBrowser({u"tool.exe", u"readme.txt"});
  main.BitBtn10Click();
  ASSERT_EQ(main.ListBox1.Count(), 3);  // the same file in other case is skipped, readme.txt is not
  EXPECT_EQ(main.ListBox1.Items[2], u"Minimal: c:\\src\\App (x86)\\readme.txt (copy)");

  main.Label7 = u"saved";
  main.FileList1.Selected.assign(main.FileList1.Items.size(), false);
  main.BitBtn10Click();  // nothing selected: nothing added, still marked
  EXPECT_EQ(main.ListBox1.Count(), 3);
  EXPECT_EQ(main.Label7, u"change");
}

TEST_F(FilesPage, MoreThanAThousandFilesAreRefusedWhole) {
  main.FileList1.Items.assign(1001, u"f.txt");
  main.FileList1.Selected.assign(1001, true);
  main.BitBtn10Click();
  EXPECT_TRUE(main.ListBox1.Items.empty());
  EXPECT_NE(ui.lastMessage().message.find(u"1000"), text::npos);
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Warning);
}

TEST_F(FilesPage, AddFileAsksForTheFileThroughTheDialog) {
  main.targetKind = FileKind::Startup;
  ui.fileAnswers = {text(u"c:\\src\\App (x86)\\tool.exe")};
  ui.onPump = [&] {
    EXPECT_EQ(files.Caption, u"Add file");
    EXPECT_EQ(files.ConfirmCaption, u"Add");
    EXPECT_EQ(files.ComboBox1.Text, u"Minimal");
    EXPECT_EQ(files.Kind, FileKind::Startup);
    EXPECT_EQ(files.FileName, u"c:\\src\\App (x86)\\tool.exe");
    files.Edit1 = u"bin\\x64";
    files.ConfirmClick();
  };
  main.BitBtn11Click();
  EXPECT_FALSE(files.Visible);
  EXPECT_EQ(main.ListBox1.Items, std::vector<text>{u"Minimal: c:\\src\\App (x86)\\tool.exe,bin\\x64 (startup)"});
  EXPECT_EQ(main.Label7, u"change");

  ui.fileAnswers = {std::nullopt, std::nullopt};  // no file picked, then Add asks once more
  ui.onPump = [&] {
    files.ConfirmClick();
    EXPECT_TRUE(files.Visible);  // still open: there is no file to add
    files.CancelClick();
  };
  main.BitBtn11Click();
  EXPECT_EQ(main.ListBox1.Count(), 1);
}

TEST_F(FilesPage, EditFileKeepsEachEntrysOwnPath) {
  main.ListBox1.SetItems({u"Minimal: c:\\src\\App (x86)\\tool.exe (desktop)",
                          u"Docs: c:\\src\\App (x86)\\readme.txt,doc (copy)"});
  main.ListBox1.Select(0);
  main.ListBox1.Select(1);
  std::vector<text> seen;
  ui.onPump = [&] {
    EXPECT_TRUE(main.ListBox1.Tinted);
    EXPECT_FALSE(main.ListBox1.Enabled);
    EXPECT_FALSE(main.BitBtn11.Visible || main.BitBtn4.Visible || main.BitBtn3.Visible);
    EXPECT_EQ(files.Caption, u"Edit file");
    EXPECT_EQ(files.ConfirmCaption, u"Change");
    seen.push_back(files.ComboBox1.Text + u"|" + files.Edit1 + u"|" + files.FileName);
    if (files.FileName.ends_with(u"readme.txt")) {
      EXPECT_EQ(files.Kind, FileKind::Copy);
      files.Edit1.clear();
      files.Kind = FileKind::Desktop;
      files.ConfirmClick();
    } else {
      EXPECT_EQ(files.Kind, FileKind::Desktop);
      files.CancelClick();
    }
  };
  main.BitBtn4Click();
  EXPECT_EQ(seen, (std::vector<text>{u"Docs|doc|c:\\src\\App (x86)\\readme.txt",
                                     u"Minimal||c:\\src\\App (x86)\\tool.exe"}));
  EXPECT_EQ(main.ListBox1.Items[0], u"Minimal: c:\\src\\App (x86)\\tool.exe (desktop)");
  EXPECT_EQ(main.ListBox1.Items[1], u"Docs: c:\\src\\App (x86)\\readme.txt (desktop)");
  EXPECT_FALSE(main.ListBox1.Tinted);
  EXPECT_TRUE(main.BitBtn11.Visible && main.BitBtn4.Visible && main.BitBtn3.Visible);
}

TEST_F(FilesPage, ClosingTheProjectDuringTheDialogDropsTheEdit) {
  main.ListBox1.SetItems({u"Minimal: c:\\a\\one.exe (copy)"});
  main.ListBox1.Select(0);
  ui.onPump = [&] {
    ui.messageAnswers = {MsgResult::No};
    main.btnNewClick();
    files.Edit1 = u"late";
    files.ConfirmClick();
  };
  main.BitBtn4Click();
  EXPECT_TRUE(main.ListBox1.Items.empty());
}

TEST_F(FilesPage, TheDialogServesOneCommandAtATime) {
  main.ListBox1.SetItems({u"Minimal: c:\\a\\one.exe (copy)"});
  main.ListBox1.Select(0);
  ui.fileAnswers = {text(u"c:\\a\\two.exe")};
  ui.onPump = [&] {
    main.BitBtn4Click();  // "Edit file..." while "Add file" waits
    EXPECT_EQ(files.Caption, u"Add file");
    files.ConfirmClick();
  };
  main.BitBtn11Click();
  EXPECT_EQ(main.ListBox1.Items,
            (std::vector<text>{u"Minimal: c:\\a\\one.exe (copy)", u"Minimal: c:\\a\\two.exe (copy)"}));
}

TEST_F(FilesPage, RemoveTakesTheFilesAssociationsAlong) {
  main.ListBox1.SetItems({u"Minimal: c:\\a\\tool.exe (copy)", u"Minimal: c:\\a\\mytool.exe (copy)"});
  main.ListBox4.SetItems({u".a > tool.exe", u".b > mytool.exe", u".c > TOOL.EXE"});
  main.Edit2Change();
  ASSERT_TRUE(main.btnDeploy.Enabled);
  main.ListBox1.Select(0);
  main.BitBtn3Click();
  EXPECT_EQ(main.ListBox4.Items, std::vector<text>{u".b > mytool.exe"});
  EXPECT_EQ(main.Label6, u"1/28");
  main.ListBox1.Select(0);
  main.BitBtn3Click();
  EXPECT_TRUE(main.ListBox1.Items.empty());
  EXPECT_TRUE(main.ListBox4.Items.empty());
  EXPECT_FALSE(main.btnDeploy.Enabled);
  EXPECT_FALSE(main.BitBtn16.Enabled);
}

TEST_F(FilesPage, DefaultProjectFolderOpensTheTreeAlongIt) {
  put(u"c:\\Projects\\App\\notes.txt", "n");
  options.Edit6 = u"c:\\projects\\app\\";
  ui.messageAnswers = {MsgResult::No};
  main.btnNewClick();
  EXPECT_EQ(main.DirectoryOutline1.Drive, u"c:\\");
  EXPECT_EQ(main.DirectoryOutline1.Expanded, (std::vector<text>{u"c:\\", u"Projects", u"App"}));
  EXPECT_EQ(main.FileList1.Items, std::vector<text>{u"notes.txt"});
  EXPECT_EQ(main.pickerInitialDir, u"c:\\projects\\app\\");
  ASSERT_GE(main.ComboBoxEx1Index, 0);
  EXPECT_EQ(main.ComboBoxEx1Items[main.ComboBoxEx1Index].Caption, u"C:");
}

class DrivesOs : public qh::test::SandboxOs {
 public:
  using SandboxOs::SandboxOs;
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
  main.fillDrives();
  ASSERT_EQ(main.ComboBoxEx1Items.size(), 4u);
  EXPECT_EQ(main.ComboBoxEx1Items[0].ImageIndex, 1);
  EXPECT_EQ(main.ComboBoxEx1Items[1].ImageIndex, 0);
  EXPECT_EQ(main.ComboBoxEx1Items[1].Caption, u"C: [System]");
  EXPECT_EQ(main.ComboBoxEx1Items[2].ImageIndex, 2);
  EXPECT_EQ(main.ComboBoxEx1Items[3].ImageIndex, 0);
  EXPECT_EQ(main.ComboBoxEx1Index, 1);
  EXPECT_EQ(main.DirectoryOutline1.Directory, u"c:\\");
  main.ComboBoxEx1Change(2);
  EXPECT_EQ(main.DirectoryOutline1.Drive, u"d:\\");
  EXPECT_EQ(main.DirectoryOutline1.Expanded, std::vector<text>{u"d:\\"});
}

}  // namespace
}  // namespace qh::builder::test

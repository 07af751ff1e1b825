#include "installer/uninstall_run.h"

#include <gtest/gtest.h>

#include <set>

#include "deployment_fixture.h"
#include "installer/setup_switches.h"
#include "shared/text_fields.h"

namespace qh::installer {
namespace {

using test::Deployment;

const text kPrograms = u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\";
const text kDesktop = u"c:\\users\\public\\desktop\\";
const text kStartup = u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\startup\\";
const text kEntry = text(kUninstallKey) + u"Editor v2.1";
const text kRecord = u"c:\\windows\\$qhUninstallV2$\\" + recordFileName(u"Editor");

std::vector<text> editorIni(const std::vector<text>& extra = {}) {
  std::vector<text> lines = {u"[Heron Installer v2.00]",
                             u"Company=Acme",
                             u"ProgName=Editor",
                             u"Version=2.1",
                             u"[Registry]",
                             u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor\\Window,string,Colour,blue",
                             u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Shared,integer,Runs,5",
                             u"[Minimal]",
                             u"App=editor.exe",
                             u"Startup=my.tool.exe,Bin\\Tools",
                             u"App=plug*.exe,Plugins",
                             u"File=*.dll",
                             u"[Data]",
                             u"File=data*.bin,Data\\Images",
                             u"Associate=.txt|editor.exe",
                             u"Associate=.qed|editor.exe"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

const std::vector<std::pair<text, std::string>> kPayload = {
    {u"editor.exe", "e"}, {u"my.tool.exe", "t"}, {u"plugA.exe", "a"}, {u"plugB.exe", "b"},
    {u"core.dll", "c"},   {u"data1.bin", "1"},   {u"data2.bin", "2"},
};

// Installs with the wizard, then starts the uninstaller with the command line the entry holds.
struct RoundTrip {
  explicit RoundTrip(const std::string& name, const text& folder, std::vector<text> ini = editorIni())
      : d(name), folder(folder), install(d.os, d.ui) {
    d.ini(ini);
    d.archive(kPayload);
    install.FormActivate({});
    install.DirectoryEdit1 = folder;
    install.CheckBox1.checked = true;
  }

  void runInstall(const text& menuFolder = u"Acme Tools") {
    while (install.pageIndex != page::Summary && !install.ended) {
      if (install.pageIndex == page::Folder) install.Edit1 = menuFolder;
      install.Button2Click();
    }
    install.Button2Click();
    ASSERT_EQ(install.pageIndex, page::Finished);
    ASSERT_EQ(install.Label24, u"");
  }

  // The uninstall entry's command line, split at blanks as Windows splits it.
  std::vector<text> entryArguments() {
    const text command = d.regText(RegRoot::LocalMachine, kEntry, u"UninstallString");
    std::vector<text> args;
    const text tail = command.substr(command.find(u" /uninstall") + 1);
    for (int i = 0; i <= CountStr(tail, u" "); ++i) args.push_back(textsep(tail, i, u" ", true));
    return args;
  }

  InstallerWizard& runUninstall() {
    uninstall = std::make_unique<InstallerWizard>(d.os, d.ui);
    uninstall->submitFeedback = [this] { feedbackSent = uninstall->uninstallPage.status; };
    uninstall->onRefresh = [this] { statuses.push_back(uninstall->uninstallPage.status); };
    std::vector<text> args = entryArguments();
    if (editArguments) editArguments(args);
    uninstall->FormActivate(args);
    EXPECT_FALSE(uninstall->ended) << toUtf8(d.ui.messages.empty() ? u"" : d.ui.lastMessage().message);
    uninstall->Button2Click();
    return *uninstall;
  }
  text at(const text& rel) const { return folder + u"\\" + rel; }
  // As an installation made before records were kept.
  void forgetRecord() { ASSERT_TRUE(d.os.deleteFile(kRecord)); }

  Deployment d;
  text folder;
  InstallerWizard install;
  std::unique_ptr<InstallerWizard> uninstall;
  std::function<void(std::vector<text>&)> editArguments;  // a command line typed by hand
  text feedbackSent = u"<not sent>";
  std::vector<text> statuses;
};

// Links anywhere in the all-users folders that still point into `folder`, by what the link
// files hold now (an undo puts an earlier link file back).
std::vector<text> linksLeft(Deployment& d, const text& folder) {
  std::vector<text> left;
  std::set<text> seen;
  for (const Link& l : d.os.links)
    if (seen.insert(asciiLower(l.linkPath)).second && d.os.fileExists(l.linkPath) &&
        asciiLower(fromUtf8(d.get(l.linkPath))).find(u"target=" + asciiLower(folder)) != text::npos)
      left.push_back(l.linkPath);
  return left;
}

TEST(UninstallRun, AnInstallThenItsUninstallLeaveNothingOfTheProgram) {
  RoundTrip t("uninstall-created", u"C:\\Apps\\Acme\\Editor");
  // Another program's value in a key the setup shares, and .txt already opened by Notepad.
  t.d.os.regWriteString(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Other", u"keep");
  t.d.os.regWriteString(RegRoot::ClassesRoot, u".txt", u"", u"txtfile");
  t.d.os.regWriteString(RegRoot::ClassesRoot, u"txtfile\\shell\\open\\command", u"", u"notepad.exe \"%1\"");
  ASSERT_NO_FATAL_FAILURE(t.runInstall());
  ASSERT_TRUE(t.d.exists(kDesktop + u"my.tool.lnk"));
  ASSERT_TRUE(t.d.exists(kStartup + u"my.tool.lnk"));
  ASSERT_TRUE(t.d.exists(kDesktop + u"plugB.lnk"));
  t.d.put(t.at(u"notes-by-the-user.txt"), "mine");

  InstallerWizard& u = t.runUninstall();
  EXPECT_EQ(u.pageIndex, page::UnFinished);
  EXPECT_EQ(u.Label35, u"");
  EXPECT_EQ(t.feedbackSent, u"Submitting feedback...");  // before anything else
  EXPECT_EQ(u.uninstallPage.ticks, (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(u.uninstallPage.progress, 100);
  EXPECT_EQ(u.uninstallPage.status, u"Done!...");
  EXPECT_FALSE(u.busy);
  EXPECT_EQ(t.d.ui.busyDepth, 0);
  EXPECT_FALSE(u.Button1.enabled);
  for (const char16_t* s : {u"Removing registry keys...", u"Removing links and shortcuts...",
                            u"Removing installation files..."})
    EXPECT_NE(std::find(t.statuses.begin(), t.statuses.end(), text(s)), t.statuses.end()) << toUtf8(text(s));

  // Everything the install placed went; the user's file keeps the folder the install made,
  // and nothing went to the recycle bin.
  EXPECT_EQ(t.d.os.listDir(t.folder, u"*").size(), 1u);
  EXPECT_EQ(t.d.get(t.at(u"notes-by-the-user.txt")), "mine");
  EXPECT_EQ(t.d.os.recycled, std::vector<text>{});
  EXPECT_TRUE(t.d.os.dirExists(u"C:\\Apps\\Acme"));  // levels above it stay
  EXPECT_EQ(linksLeft(t.d, t.folder), std::vector<text>{});
  EXPECT_FALSE(t.d.os.dirExists(kPrograms + u"Acme Tools"));
  EXPECT_FALSE(t.d.os.dirExists(kPrograms + u"Editor"));

  // Values and keys of the program gone; the shared key keeps the other program's value.
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::CurrentUser, u"Software\\Acme\\Editor"));
  EXPECT_EQ(t.d.reg(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Runs"), nullptr);
  EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Other"), u"keep");
  // .txt opens with Notepad again; .qed is gone altogether; the entry is gone.
  EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, u".txt", u""), u"txtfile");
  EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, u"txtfile\\shell\\open\\command", u""), u"notepad.exe \"%1\"");
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::ClassesRoot, u".qed"));
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::ClassesRoot, u"qedfile"));
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::LocalMachine, kEntry));
  // The shared uninstaller copy outlives every uninstall.
  EXPECT_TRUE(t.d.exists(u"c:\\windows\\$qhUninstallV2$\\setup.exe"));
}

// A run killed after it had made the associations, before it registered the uninstall entry,
// leaves the program registered for .txt; an installer that kept no journal and took types over
// left .txt opening with the program. The next install must never record that as what .txt
// opened with before, or the uninstall would hand .txt to the program it has just removed. With
// the killed run's journal .txt is given back to Notepad; after an installer that kept none,
// what .txt opened with is lost, and it is left opening with nothing.
TEST(UninstallRun, AnAssociationLeftByAKilledRunIsNeverGivenBackToTheProgram) {
  struct Case {
    const char* name;
    bool killed;  // false: the state an installer that kept no journal leaves, made by hand
    text commandAfter;
  } cases[] = {{"uninstall-after-kill", true, u"notepad.exe \"%1\""},
               {"uninstall-after-kill-nojournal", false, u"<missing>"}};
  const text command = u"txtfile\\shell\\open\\command";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoundTrip t(c.name, u"C:\\Apps\\Acme\\Editor");
    t.d.os.regWriteString(RegRoot::ClassesRoot, u".txt", u"", u"txtfile");
    t.d.os.regWriteString(RegRoot::ClassesRoot, command, u"", u"notepad.exe \"%1\"");
    if (c.killed) {
      t.d.os.beforeChange = [&](std::string_view kind, const text& place) {
        if (kind == "key" && CompareLeft(place, kUninstallKey)) throw test::Killed{};
      };
      EXPECT_THROW(t.runInstall(), test::Killed);
      t.d.os.beforeChange = {};
    } else {
      t.d.os.regWriteString(RegRoot::ClassesRoot, command, u"", u"C:\\Apps\\Acme\\Editor\\editor.exe %1");
    }
    if (c.killed) {  // offered beside Notepad, which keeps .txt
      ASSERT_NE(t.d.reg(RegRoot::ClassesRoot, u".txt\\OpenWithProgids", u"Acme.Editor.txt"), nullptr);
    } else {
      ASSERT_NE(t.d.regText(RegRoot::ClassesRoot, command, u"").find(u"editor.exe"), text::npos);
    }

    InstallerWizard again(t.d.os, t.d.ui);
    again.FormActivate({});
    again.DirectoryEdit1 = t.folder;
    again.CheckBox1.checked = true;
    for (int presses = 0; presses < 20 && again.pageIndex != page::Finished; ++presses) {
      if (again.pageIndex == page::Folder) again.Edit1 = u"Acme Tools";
      again.Button2Click();
    }
    ASSERT_EQ(again.Label24, u"");
    t.runUninstall();
    EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, command, u""), c.commandAfter);
  }
}

TEST(UninstallRun, AFolderThatWasThereKeepsWhatTheProgramDidNotPutThere) {
  RoundTrip t("uninstall-existing", u"C:\\Shared Place");
  createFolderLevels(t.d.os, t.folder);
  t.d.put(t.at(u"older.txt"), "older");
  createFolderLevels(t.d.os, kPrograms + u"Accessories");
  t.d.put(kPrograms + u"Accessories\\Calculator.lnk", "another program's");
  ASSERT_NO_FATAL_FAILURE(t.runInstall(u"Accessories"));
  t.d.put(t.at(u"data\\images\\mine.png"), "the user's");

  InstallerWizard& u = t.runUninstall();
  EXPECT_EQ(u.Label35, u"");
  EXPECT_FALSE(u.folderCreated);
  EXPECT_TRUE(t.d.os.recycled.empty());
  EXPECT_EQ(t.d.get(t.at(u"older.txt")), "older");
  EXPECT_EQ(t.d.get(t.at(u"data\\images\\mine.png")), "the user's");
  for (const char16_t* rel : {u"editor.exe", u"core.dll", u"setup.ini", u"setup.ico", u"plugins\\plugA.exe",
                              u"data\\images\\data1.bin"})
    EXPECT_FALSE(t.d.exists(t.at(rel))) << toUtf8(text(rel));
  EXPECT_FALSE(t.d.os.dirExists(t.at(u"bin")));  // sub folders left empty go
  EXPECT_FALSE(t.d.os.dirExists(t.at(u"plugins")));
  // A menu folder the install found already there loses only the program's links.
  EXPECT_TRUE(t.d.exists(kPrograms + u"Accessories\\Calculator.lnk"));
  EXPECT_FALSE(t.d.exists(kPrograms + u"Accessories\\Editor.lnk"));
  EXPECT_EQ(linksLeft(t.d, t.folder), std::vector<text>{});
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::LocalMachine, kEntry));
}

TEST(UninstallRun, AFileThatCannotBeDeletedIsNotedAndTheRunStillFinishes) {
  RoundTrip t("uninstall-held", u"C:\\Apps\\Held");
  ASSERT_NO_FATAL_FAILURE(t.runInstall());
  t.d.os.setAttributes(t.at(u"core.dll"), attr::ReadOnly);  // as a file in use refuses deletion
  t.d.os.readOnlyPaths.push_back(t.folder);                  // and the folder cannot be recycled
  InstallerWizard& u = t.runUninstall();
  EXPECT_EQ(u.pageIndex, page::UnFinished);
  EXPECT_TRUE(u.Button2.enabled);
  EXPECT_EQ(u.Label35, u"WARNING:" + newLine(2) + u"Setup reported an error whilst removing: C:\\Apps\\Held\\setup.ini.");
  EXPECT_EQ(u.exitCode, kExitDoneWithWarnings);
  EXPECT_TRUE(t.d.exists(t.at(u"core.dll")));
  // setup.ini stayed, so the entry stays for another try.
  EXPECT_TRUE(t.d.os.regKeyExists(RegRoot::LocalMachine, kEntry));
}

TEST(UninstallRun, WithoutAVersionTheEntryIsStillFoundAndRemoved) {
  std::vector<text> ini = {u"[Heron Installer v2.00]", u"ProgName=Plain", u"App=editor.exe"};
  RoundTrip t("uninstall-noversion", u"C:\\Apps\\Plain", ini);
  ASSERT_NO_FATAL_FAILURE(t.runInstall());
  const text entry = text(kUninstallKey) + u"[none]";
  ASSERT_TRUE(t.d.os.regKeyExists(RegRoot::LocalMachine, entry));
  t.d.os.registry.setValue(RegRoot::LocalMachine, kEntry, u"UninstallString",
                           *t.d.reg(RegRoot::LocalMachine, entry, u"UninstallString"));  // for entryArguments()
  InstallerWizard& u = t.runUninstall();
  EXPECT_EQ(u.Label35, u"");
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::LocalMachine, entry));
}

TEST(UninstallRun, RegistryRemovalNeverTakesSharedKeys) {
  struct Case {
    text line;         // a Key line
    text key;          // the key it names (under HKEY_CURRENT_USER)
    bool keyRemains;   // once its value is gone
  } cases[] = {
      {u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor\\Deep,string,A,x", u"Software\\Acme\\Editor\\Deep", false},
      {u"Key=HKEY_CURRENT_USER\\Software\\AcmeOnly,string,A,x", u"Software\\AcmeOnly", false},  // made by the install
      {u"Key=HKEY_CURRENT_USER\\Environment,string,QhVar,x", u"Environment", true},             // there before
      {u"Key=HKEY_CURRENT_USER\\Software,string,QhTop,x", u"Software", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.line));
    RoundTrip t("uninstall-registry", u"C:\\Apps\\Reg", {u"[Heron Installer v2.00]", u"ProgName=Editor",
                                                          u"Version=2.1", u"[Registry]", c.line, u"App=editor.exe"});
    // The keys every machine has.
    t.d.os.regCreateKey(RegRoot::CurrentUser, u"Software");
    t.d.os.regCreateKey(RegRoot::CurrentUser, u"Environment");
    ASSERT_NO_FATAL_FAILURE(t.runInstall());
    const text name = textsep(c.line, 2, u",", true);
    ASSERT_NE(t.d.reg(RegRoot::CurrentUser, c.key, name), nullptr);
    InstallerWizard& u = t.runUninstall();
    EXPECT_EQ(u.Label35, u"");
    EXPECT_EQ(t.d.reg(RegRoot::CurrentUser, c.key, name), nullptr);
    EXPECT_EQ(t.d.os.regKeyExists(RegRoot::CurrentUser, c.key), c.keyRemains);
  }
}

TEST(UninstallRun, AnEmptyOrOverlongStartMenuNameNeverTakesProgramsAway) {
  RoundTrip empty("uninstall-menu-empty", u"C:\\Apps\\Menu");
  empty.d.put(kPrograms + u"Other.lnk", "another program's");
  ASSERT_NO_FATAL_FAILURE(empty.runInstall(u""));
  ASSERT_TRUE(empty.d.exists(kPrograms + u"Editor.lnk"));
  EXPECT_EQ(empty.runUninstall().Label35, u"");
  EXPECT_TRUE(empty.d.os.dirExists(kPrograms));
  EXPECT_TRUE(empty.d.exists(kPrograms + u"Other.lnk"));
  EXPECT_FALSE(empty.d.exists(kPrograms + u"Editor.lnk"));

  // A name that makes the path longer than the shell's buffer is refused and noted (by an
  // installation without a record, which takes the folder's name from its entry).
  RoundTrip longName("uninstall-menu-long", u"C:\\Apps\\Menu");
  ASSERT_NO_FATAL_FAILURE(longName.runInstall(u"Acme"));
  longName.forgetRecord();
  longName.d.os.registry.setValue(RegRoot::LocalMachine, kEntry, u"StartMenuFolder",
                                  RegValue{RegValue::Type::String, text(250, u'x'), 0, {}});
  const text menu = kPrograms + text(250, u'x');
  EXPECT_EQ(longName.runUninstall().Label35,
            u"WARNING:" + newLine(2) + u"Setup reported an error whilst removing: " + menu + u".");
}

// Each row installs, changes the machine as a user or another program would, uninstalls, and
// says exactly what stays and what goes. Relative paths are inside the installation folder.
TEST(UninstallByRecord, RemovesWhatWasPlacedGivesBackWhatWasReplacedAndNothingElse) {
  using Step = std::function<void(RoundTrip&)>;
  const Step nothing = [](RoundTrip&) {};
  const std::vector<text> maskIni = {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1",
                                     u"[Registry]", u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Shared,string,Runs,5",
                                     u"File=*"};
  struct Case {
    const char* name;
    text folder;
    std::vector<text> ini;  // empty: the editor's
    Step before, after;     // the machine before the install; what happens before the uninstall
    std::vector<text> stay, go;
    std::vector<text> kept;  // named on the Un-Finished page
    Step check;
  } cases[] = {
      {"user files in an existing folder, mask entry", u"C:\\Shared", maskIni,
       [](RoundTrip& t) {
         t.d.put(t.at(u"mydata.db"), "the user's");
         t.d.put(t.at(u"notes.txt"), "the user's");
       },
       nothing, {u"mydata.db", u"notes.txt", u"C:\\Shared"}, {u"editor.exe", u"core.dll", u"setup.ini"}, {}, {}},
      {"a changed installed file", u"C:\\Apps\\Changed", {}, nothing,
       [](RoundTrip& t) { t.d.put(t.at(u"core.dll"), "patched by the user"); },
       {u"core.dll", u"C:\\Apps\\Changed"}, {u"editor.exe", u"plugins", u"setup.ini"}, {u"core.dll"},
       [](RoundTrip& t) { EXPECT_EQ(t.d.get(t.at(u"core.dll")), "patched by the user"); }},
      {"a replaced foreign value, created keys under an existing key", u"C:\\Apps\\Values", {},
       [](RoundTrip& t) {
         t.d.os.regWriteString(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Runs", u"OTHER PROGRAM VALUE");
         t.d.os.regWriteString(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Other", u"keep");
       },
       nothing, {}, {u"editor.exe"}, {},
       [](RoundTrip& t) {
         EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Runs"), u"OTHER PROGRAM VALUE");
         EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Other"), u"keep");
         EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::CurrentUser, u"Software\\Acme\\Editor"));
       }},
      {"created keys and a created folder go whole", u"C:\\Apps\\New\\Editor", {},
       [](RoundTrip& t) {
         createFolderLevels(t.d.os, u"C:\\Apps");
         t.d.os.regCreateKey(RegRoot::CurrentUser, u"Software");
       },
       nothing, {u"C:\\Apps"}, {u"C:\\Apps\\New"}, {},
       [](RoundTrip& t) {
         EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::CurrentUser, u"Software\\Acme"));
         EXPECT_TRUE(t.d.os.regKeyExists(RegRoot::CurrentUser, u"Software"));
         EXPECT_FALSE(t.d.exists(kRecord));
       }},
      {"a placed file already missing", u"C:\\Apps\\Missing", {}, nothing,
       [](RoundTrip& t) { t.d.os.deleteFile(t.at(u"core.dll")); }, {}, {u"C:\\Apps\\Missing"}, {}, {}},
      {"the command line's flag is not believed", u"C:\\Existing", {},
       [](RoundTrip& t) { t.d.put(t.at(u"sub\\keep.txt"), "the user's"); },
       [](RoundTrip& t) {
         t.editArguments = [](std::vector<text>& args) { args[1][0] = u'1'; };
       },
       {u"sub\\keep.txt", u"C:\\Existing"}, {u"editor.exe"}, {},
       [](RoundTrip& t) { EXPECT_EQ(t.d.os.recycled, std::vector<text>{}); }},
      {"an installation without a record: by the lists, as before", u"C:\\Apps\\Legacy", {}, nothing,
       [](RoundTrip& t) {
         t.forgetRecord();
         t.d.put(t.at(u"notes.txt"), "the user's");
       },
       {}, {u"C:\\Apps\\Legacy"}, {},
       [](RoundTrip& t) { EXPECT_EQ(t.d.os.recycled.back(), t.folder); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoundTrip t(std::string("record-") + std::to_string(&c - cases), c.folder, c.ini.empty() ? editorIni() : c.ini);
    createFolderLevels(t.d.os, u"C:\\");  // the drive
    c.before(t);
    ASSERT_NO_FATAL_FAILURE(t.runInstall());
    c.after(t);
    InstallerWizard& u = t.runUninstall();
    auto path = [&](const text& p) { return p.size() > 1 && p[1] == u':' ? p : t.at(p); };
    for (const text& p : c.stay) EXPECT_TRUE(t.d.exists(path(p)) || t.d.os.dirExists(path(p))) << toUtf8(p);
    for (const text& p : c.go) EXPECT_FALSE(t.d.exists(path(p)) || t.d.os.dirExists(path(p))) << toUtf8(p);
    text expected;
    if (!c.kept.empty()) {
      expected = u"WARNING:" + newLine(2) + u"These files were changed after the installation and were kept:";
      for (const text& p : c.kept) expected += newLine(1) + path(p);
    }
    EXPECT_EQ(u.Label35, expected);
    EXPECT_EQ(u.exitCode, c.kept.empty() ? kExitDone : kExitDoneWithWarnings);
    EXPECT_EQ(linksLeft(t.d, t.folder), std::vector<text>{});
    if (c.check) c.check(t);
  }
}

// Installed into A, then into B: one installation remains, in B, and nothing of A is left. A
// move that fails leaves A as it was.
TEST(OneInstallationPerProduct, InstallingIntoAnotherFolderMovesTheProgram) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the move fails" : "the move succeeds");
    const text a = u"C:\\Apps\\A\\Editor", b = u"C:\\Apps\\B\\Editor";
    RoundTrip t(fails ? "move-fails" : "move", a);
    t.d.os.regWriteString(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Runs", u"OTHER PROGRAM VALUE");
    ASSERT_NO_FATAL_FAILURE(t.runInstall());

    InstallerWizard w(t.d.os, t.d.ui);
    w.FormActivate({});
    EXPECT_EQ(w.DirectoryEdit1, a);
    EXPECT_EQ(w.locationMoveNote(), u"");
    w.DirectoryEdit1 = b;
    EXPECT_EQ(w.locationMoveNote(), u"Editor is installed in " + a + u". It will be moved to this folder.");
    w.CheckBox1.checked = true;
    if (fails) t.d.os.refuse = [](std::string_view kind, const text& place) { return kind == "link" && place.find(u"plugB") != text::npos; };
    for (int presses = 0; presses < 20 && w.pageIndex != page::Finished; ++presses) {
      if (w.pageIndex == page::Folder) w.Edit1 = u"Acme Tools";
      w.Button2Click();
    }
    t.d.os.refuse = {};
    EXPECT_EQ(w.installFailed, fails);
    const text keep = fails ? a : b, gone = fails ? b : a;
    t.folder = keep;
    EXPECT_TRUE(t.d.exists(keep + u"\\editor.exe"));
    EXPECT_FALSE(t.d.os.dirExists(gone));
    EXPECT_EQ(linksLeft(t.d, gone), std::vector<text>{});
    EXPECT_EQ(uninstallFolderOf(t.d.regText(RegRoot::LocalMachine, kEntry, u"UninstallString")), keep);
    text parent = kUninstallKey;
    parent.pop_back();
    EXPECT_EQ(t.d.os.regSubKeys(RegRoot::LocalMachine, parent), std::vector<text>{u"Editor v2.1"});

    // And its uninstall leaves nothing of either, and gives the other program's value back.
    InstallerWizard& u = t.runUninstall();
    EXPECT_EQ(u.Label35, u"");
    EXPECT_FALSE(t.d.os.dirExists(u"C:\\Apps"));
    EXPECT_EQ(linksLeft(t.d, u"C:\\Apps"), std::vector<text>{});
    EXPECT_FALSE(t.d.os.dirExists(kPrograms + u"Acme Tools"));
    EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Software\\Acme\\Shared", u"Runs"), u"OTHER PROGRAM VALUE");
    EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::LocalMachine, kEntry));
  }
}

TEST(UninstallStartUp, OnlyARegisteredInstallationIsRemoved) {
  // setup.ini in a folder that another entry's command line does not name: nothing happens.
  RoundTrip t("uninstall-unregistered", u"C:\\Apps\\Real");
  ASSERT_NO_FATAL_FAILURE(t.runInstall());
  createFolderLevels(t.d.os, u"C:\\Users\\Public");
  t.d.os.copyFile(t.at(u"setup.ini"), u"C:\\Users\\Public\\setup.ini", false);
  InstallerWizard u(t.d.os, t.d.ui);
  u.FormActivate({u"/uninstall:", u"1,C:\\Users\\Public"});
  EXPECT_TRUE(u.ended);
  EXPECT_EQ(t.d.ui.lastMessage().message, u"Error in locating Uninstall components!");
  EXPECT_TRUE(t.d.os.dirExists(u"C:\\Users\\Public"));
  EXPECT_TRUE(t.d.exists(t.at(u"editor.exe")));
}

TEST(UninstallStartUp, AFolderWithACommaCanBeRemoved) {
  RoundTrip t("uninstall-comma", u"C:\\My Apps, Test\\Photo Viewer");
  ASSERT_NO_FATAL_FAILURE(t.runInstall());
  InstallerWizard& u = t.runUninstall();
  EXPECT_EQ(u.curDir, t.folder);
  EXPECT_EQ(u.Label35, u"");
  EXPECT_FALSE(t.d.os.dirExists(t.folder));
}

TEST(UninstallGuards, SystemFoldersAreNeverRecycled) {
  Deployment d("uninstall-guards");
  TextHandler th(d.os);
  struct Case {
    text folder;
    bool isProtected;
  } cases[] = {
      {u"C:\\", true},
      {u"c:", true},
      {u"\\\\server\\share", true},
      {u"Apps\\Editor", true},
      {u"C:\\Apps\\..\\Windows", true},
      {u"C:\\Windows", true},
      {u"c:\\windows\\system32\\", true},
      {u"C:\\Program Files", true},
      {u"C:\\Program Files (x86)", true},
      {u"C:\\Users", true},  // above the profiles
      {u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", true},
      {u"C:\\Users\\Public\\Desktop", true},
      {u"C:\\Program Files\\Acme\\Editor", false},
      {u"C:\\Apps\\Editor", false},
      {u"\\\\server\\share\\Editor", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.folder));
    EXPECT_EQ(isProtectedFolder(th, c.folder), c.isProtected);
  }
}

}  // namespace
}  // namespace qh::installer

namespace qh::installer {
namespace {

// An association is made the way Windows 10 and 11 expect (a class of our own, offered in the
// extension's OpenWithProgids and the program's Capabilities) and takes the extension's default
// only from nobody; the uninstall takes back all of ours and the default only where it set it.
TEST(Associations, TakeADefaultOnlyFromNobodyAndGiveItBack) {
  const text classes = u"Software\\Classes\\";
  const text folder = u"C:\\Apps\\Acme\\Editor";
  const text program = folder + u"\\editor.exe";
  const text capabilities = u"Software\\Acme\\Editor\\Capabilities";
  const text otherCommand = u"\"C:\\Other\\other.exe\" \"%1\"";
  auto set = [](Deployment& d, const text& key, const text& value) {
    d.os.regWriteString(RegRoot::ClassesRoot, key, u"", value);
  };
  struct Case {
    const char* name;
    std::function<void(Deployment&)> before;
    text progId;                 // the class the association is registered under
    text defaultInstalled;       // the extension's default after the install
    text defaultUninstalled;     // and after the uninstall ("<missing>": none)
  } cases[] = {
      {"unowned", {}, u"hidxfile", u"hidxfile", u"<missing>"},
      {"owned by another class",
       [&](Deployment& d) {
         set(d, u".hidx", u"Other.Document");
         set(d, u"Other.Document\\shell\\open\\command", otherCommand);
       },
       u"Acme.Editor.hidx", u"Other.Document", u"Other.Document"},
      {"owned by a class that no longer exists", [&](Deployment& d) { set(d, u".hidx", u"Gone.Document"); },
       u"hidxfile", u"hidxfile", u"Gone.Document"},
      {"owned by us from an earlier version",
       [&](Deployment& d) {
         set(d, u".hidx", u"hidxfile");
         set(d, u"hidxfile", u"hidxfile");
         set(d, u"hidxfile\\shell\\open\\command", program + u" %1");
       },
       u"hidxfile", u"hidxfile", u"<missing>"},
      {"unowned, the classic class name another program's",
       [&](Deployment& d) { set(d, u"hidxfile\\shell\\open\\command", otherCommand); },
       u"Acme.Editor.hidx", u"Acme.Editor.hidx", u"<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoundTrip t(std::string("assoc-") + c.name, folder,
                {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Editor", u"Version=2.1", u"[Minimal]",
                 u"App=editor.exe", u"Associate=.hidx|editor.exe"});
    Deployment& d = t.d;
    if (c.before) c.before(d);
    ASSERT_NO_FATAL_FAILURE(t.runInstall());
    const RegRoot lm = RegRoot::LocalMachine;
    const text cls = classes + c.progId;
    EXPECT_EQ(d.regText(lm, classes + u".hidx", u""), c.defaultInstalled);
    EXPECT_NE(d.reg(lm, classes + u".hidx\\OpenWithProgids", c.progId), nullptr);
    EXPECT_EQ(d.regText(lm, cls + u"\\shell\\open\\command", u""), u"\"" + program + u"\" \"%1\"");
    EXPECT_EQ(d.regText(lm, cls + u"\\DefaultIcon", u""), program + u",0");
    EXPECT_EQ(d.regText(lm, capabilities + u"\\FileAssociations", u".hidx"), c.progId);
    EXPECT_EQ(d.regText(lm, capabilities, u"ApplicationName"), u"Editor");
    EXPECT_EQ(d.regText(lm, u"Software\\RegisteredApplications", u"Acme.Editor"), capabilities);
    EXPECT_EQ(d.os.associationNotices, 1);

    t.runUninstall();
    EXPECT_EQ(d.regText(lm, classes + u".hidx", u""), c.defaultUninstalled);
    EXPECT_EQ(d.reg(lm, classes + u".hidx\\OpenWithProgids", c.progId), nullptr);
    EXPECT_EQ(d.regText(lm, cls + u"\\shell\\open\\command", u""), u"<missing>");
    EXPECT_FALSE(d.os.regKeyExists(lm, capabilities));
    EXPECT_EQ(d.reg(lm, u"Software\\RegisteredApplications", u"Acme.Editor"), nullptr);
    EXPECT_EQ(d.os.associationNotices, 2);
    // Another program's class is untouched.
    if (d.os.regKeyExists(lm, classes + u"Other.Document")) {
      EXPECT_EQ(d.regText(lm, classes + u"Other.Document\\shell\\open\\command", u""), otherCommand);
    }
    if (!c.before) {
      EXPECT_FALSE(d.os.regKeyExists(lm, classes + u".hidx"));
    }
  }
}

}  // namespace
}  // namespace qh::installer

#include "installer/install_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <filesystem>

#include "deployment_fixture.h"
#include "installer/install_journal.h"
#include "installer/install_traces.h"
#include "installer/setup_switches.h"
#include "shared/text_fields.h"

namespace qh::installer {
namespace {

using test::Deployment;
using test::Killed;

const text kFolderForMany = u"C:\\Apps\\Many";

TEST(InstallPatterns, PrefixAndTailSelectArchiveEntries) {
  struct Case {
    text pattern, entry;
    bool selected;
  } cases[] = {
      {u"readme.txt", u"readme.txt", true},
      {u"readme.txt", u"README.TXT.bak", true},  // a plain name is a prefix
      {u"readme.txt", u"readme.tx", false},
      {u"*.dll", u"a.dll", true},
      {u"*.DLL", u"b.dll", true},
      {u"*.dll", u"a.dll.txt", false},
      {u"data*.bin", u"data01.BIN", true},
      {u"data*.bin", u"data01.txt", false},
      {u"data*.bin", u"mydata.bin", false},
      {u"readme.*", u"readme.md", true},       // a "." in the prefix: the prefix alone
      {u"readme.*", u"readme", false},
      {u"a*b*.txt", u"a-anything", true},     // two "*": the part before the first alone
      {u"*", u"anything.at.all", true},
      {u"*.js", u"tool.js", true},
      {u"*.js", u"tool.jsx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.pattern + u" / " + c.entry));
    EXPECT_EQ(patternSelects(c.pattern, c.entry), c.selected);
  }
}

// The archive is indexed by name rather than scanned once per file entry; the choice, its order
// and its duplicates must stay what a scan of every pattern against every entry gives.
TEST(InstallPatterns, ThousandsOfEntriesAreChosenAsByEveryPatternAgainstEveryEntry) {
  const char16_t* stems[] = {u"data", u"Data", u"readme", u"README.", u"lib", u"a", u"ab", u"tool", u"x*y"};
  const char16_t* ends[] = {u".dll", u".DLL", u".bin", u".txt", u".js", u".jsx", u"", u".txt.bak", u"bin"};
  std::vector<std::pair<text, std::string>> payload;
  for (int i = 0; i < 2000; ++i) {
    const text stem = stems[i % 9] == text(u"x*y") ? u"xy" : text(stems[i % 9]);
    payload.push_back({stem + fromUtf8(std::to_string(i)) + ends[(i / 9) % 9], std::string(size_t(i % 3), 'p')});
  }
  const std::vector<text> patterns = {u"*.dll", u"data*.bin", u"readme.*", u"README", u"a*b*.txt", u"*.js",
                                      u"lib1", u"tool*", u"ab12*.txt", u"*bin", u"a1.dll", u"lib1", u"zzz", u"x"};
  std::vector<text> ini = {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Editor", u"Version=2.1", u"",
                           u"[Registry]", u"", u"[Minimal]"};
  for (const text& p : patterns) ini.push_back(u"File=" + p);

  std::vector<text> expected;
  for (const text& p : patterns)
    for (const auto& [name, content] : payload)
      if (patternSelects(p, name)) expected.push_back(u"0," + name + u",," + fromUtf8(std::to_string(content.size())));
  ASSERT_GT(expected.size(), 1500u);

  Deployment d("select-many");
  d.ini(ini);
  d.archive(payload);
  InstallerWizard w(d.os, d.ui);
  w.FormActivate({});
  w.DirectoryEdit1 = kFolderForMany;
  w.CheckBox1.checked = true;
  while (w.pageIndex != page::Finished && !w.ended && !w.installFailed) w.Button2Click();
  ASSERT_EQ(w.pageIndex, page::Finished);
  std::vector<text> lines;
  for (const ExtractionItem& item : w.extraction) lines.push_back(item.line());
  EXPECT_EQ(lines, expected);
}

// ---- the run through the wizard ---------------------------------------------------------------

const text kFolder = u"C:\\Apps\\Acme\\Editor";
const text kUninstallEntry = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Editor v2.1";
const text kPrograms = u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\";
const text kDesktop = u"c:\\users\\public\\desktop\\";
const text kStartup = u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\startup\\";

std::vector<text> standardIni(const std::vector<text>& registry = {}) {
  std::vector<text> lines = {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Editor", u"Version=2.1", u"",
                             u"[Registry]"};
  lines.insert(lines.end(), registry.begin(), registry.end());
  for (const char16_t* l : {u"", u"[Minimal]", u"App=editor.exe", u"File=*.dll", u"Startup=helper.exe,Bin\\Tools",
                        u"File=readme.*", u"", u"[Data]", u"File=data*.bin,Data\\Images", u"", u"[Extras]",
                        u"App=extra.exe", u"Associate=.txt|editor.exe", u"Associate=.log|helper.exe,Bin\\Tools"})
    lines.push_back(l);
  return lines;
}

const std::vector<std::pair<text, std::string>> kPayload = {
    {u"editor.exe", std::string(3000, 'e')}, {u"a.dll", "dll a"},      {u"B.DLL", "dll b"},
    {u"helper.exe", "helper"},               {u"readme.txt", "read"},  {u"readme.md", "# read"},
    {u"data1.bin", std::string(500, '1')},   {u"data2.bin", "2"},      {u"datax.txt", "x"},
    {u"extra.exe", "extra"},                 {u"notes.txt", "notes"},
};

// Start-up, then Next through every page with the answers given, up to the Finished page.
struct Install {
  // `machine` prepares the machine before start-up (an earlier installation, say).
  explicit Install(const std::string& name, std::vector<text> ini = standardIni(),
                   const std::vector<std::pair<text, std::string>>& payload = kPayload,
                   const std::function<void(Deployment&)>& machine = {})
      : d(name), w(d.os, d.ui) {
    d.ini(ini);
    if (!payload.empty()) d.archive(payload);
    d.put(u"c:\\deploy\\setup.ico", "icon");
    if (machine) machine(d);
    w.FormActivate({});
    proposedFolder = w.DirectoryEdit1;
    w.DirectoryEdit1 = kFolder;
    w.CheckBox1.checked = true;
  }
  // Next up to the Summary; `onType` acts on the Type page when there is one.
  void toSummary(const std::function<void()>& onType = {}) {
    while (w.pageIndex != page::Summary && !w.ended) {
      if (w.pageIndex == page::Type && onType) onType();
      w.Button2Click();
    }
  }
  void run(const std::function<void()>& onType = {}) {
    toSummary(onType);
    w.Button2Click();
  }
  text at(const text& rel) const { return kFolder + u"\\" + rel; }

  Deployment d;
  InstallerWizard w;
  text proposedFolder;  // what the Location page offered
};

TEST(InstallRun, InstallsTheChosenGroupsWithTheirTraces) {
  Install t("run-full", standardIni({u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor,string,Colour,blue"}));
  t.run([&] {
    t.w.RadioButton1Click();            // Custom: Data yes, Extras no
    t.w.groupBoxes[1].checked = false;
  });
  InstallerWizard& w = t.w;
  ASSERT_FALSE(w.installFailed) << toUtf8(t.d.ui.messages.empty() ? u"" : t.d.ui.lastMessage().message);

  // Files, in lower-case sub folders; the unchosen group and unselected entries stay out.
  for (const char16_t* rel : {u"editor.exe", u"a.dll", u"B.DLL", u"bin\\tools\\helper.exe", u"readme.txt", u"readme.md",
                          u"data\\images\\data1.bin", u"data\\images\\data2.bin", u"setup.ini", u"setup.ico"})
    EXPECT_TRUE(t.d.exists(t.at(rel))) << toUtf8(text(rel));
  for (const char16_t* rel : {u"extra.exe", u"notes.txt", u"datax.txt", u"data\\images\\datax.txt"})
    EXPECT_FALSE(t.d.exists(t.at(rel))) << toUtf8(text(rel));
  EXPECT_EQ(t.d.get(t.at(u"editor.exe")), std::string(3000, 'e'));
  EXPECT_EQ(t.d.get(t.at(u"setup.ini")), t.d.get(u"c:\\deploy\\setup.ini"));

  std::vector<text> lines;
  for (const ExtractionItem& item : w.extraction) lines.push_back(item.line());
  EXPECT_EQ(lines, (std::vector<text>{u"3,editor.exe,,3000", u"0,a.dll,,5", u"0,B.DLL,,5", u"1,helper.exe,bin\\tools,6",
                                      u"0,readme.txt,,4", u"0,readme.md,,6", u"0,data1.bin,data\\images,500",
                                      u"0,data2.bin,data\\images,1"}));

  // The folder did not exist: the uninstall entry will remove it.
  EXPECT_TRUE(w.folderCreated);
  EXPECT_EQ(t.d.regText(RegRoot::LocalMachine, kUninstallEntry, u"DisplayName"), u"Editor");
  EXPECT_EQ(t.d.regText(RegRoot::LocalMachine, kUninstallEntry, u"UninstallString"),
            u"c:\\windows\\\\$qhUninstallV2$\\setup.exe /uninstall: 1,C:\\Apps\\Acme\\Editor");
  EXPECT_EQ(t.d.regText(RegRoot::LocalMachine, kUninstallEntry, u"DisplayIcon"), kFolder + u"\\setup.ico");
  EXPECT_EQ(t.d.regText(RegRoot::LocalMachine, kUninstallEntry, u"Publisher"), u"Acme");
  EXPECT_EQ(t.d.get(u"c:\\windows\\$qhUninstallV2$\\setup.exe"), "MZ installer");
  EXPECT_TRUE(*t.d.os.getAttributes(u"c:\\windows\\$qhUninstallV2$") & attr::Hidden);

  EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Colour"), u"blue");
  EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, u".txt", u""), u"txtfile");
  EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, u"txtfile\\shell\\open\\command", u""),
            u"\"" + kFolder + u"\\editor.exe\" \"%1\"");
  EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, u"logfile\\shell\\open\\command", u""),
            u"\"" + kFolder + u"\\Bin\\Tools\\helper.exe\" \"%1\"");

  // Links: the first entry carries the program name; startup entries also start with Windows.
  std::vector<std::pair<text, text>> links;
  for (const Link& l : t.d.os.links) links.push_back({asciiLower(l.linkPath), l.target});
  const text editor = kFolder + u"\\editor.exe", helper = kFolder + u"\\bin\\tools\\helper.exe";
  EXPECT_EQ(links, (std::vector<std::pair<text, text>>{{kDesktop + u"editor.lnk", editor},
                                                        {kPrograms + u"editor\\editor.lnk", editor},
                                                        {kDesktop + u"helper.lnk", helper},
                                                        {kStartup + u"helper.lnk", helper},
                                                        {kPrograms + u"editor\\helper.lnk", helper}}));

  // The Finished page.
  EXPECT_EQ(w.pageIndex, page::Finished);
  EXPECT_EQ(w.Button2.caption, u"Finish");
  EXPECT_TRUE(w.Button2.enabled);
  EXPECT_FALSE(w.Button1.enabled);
  EXPECT_FALSE(w.Button3.enabled);
  EXPECT_FALSE(w.busy);
  EXPECT_EQ(t.d.ui.busyDepth, 0);
  EXPECT_EQ(w.Label24, u"");
  EXPECT_EQ(w.Tasks, editor);
  EXPECT_TRUE(w.CheckBox6.visible);
  EXPECT_FALSE(w.CheckBox6.checked);
  EXPECT_EQ(w.installPage.status, u"Creating Shortcuts...");
  EXPECT_EQ(w.installPage.fileProgress, 100);
  EXPECT_GE(w.installPage.overallProgress, 99);
  ASSERT_EQ(t.d.ui.messages.size(), 1u);  // only the question about the new folder
  EXPECT_EQ(t.d.ui.lastMessage().message, u"This folder does not currently exist, ok to create it?");

  // Finish with Run Application starts the program from its own folder.
  w.CheckBox6.checked = true;
  w.Button2Click();
  EXPECT_TRUE(w.ended);
  ASSERT_EQ(t.d.os.shellRequests.size(), 1u);
  EXPECT_EQ(t.d.os.shellRequests[0].verb, u"open");
  EXPECT_EQ(t.d.os.shellRequests[0].file, editor);
  EXPECT_EQ(t.d.os.shellRequests[0].directory, kFolder);
  EXPECT_EQ(t.d.os.shellRequests[0].parameters, u"");
}

// The window is handed its messages while the run works (so it paints and is never "not
// responding"), and what a person does with them then (close, Cancel) changes nothing.
TEST(InstallRun, TheWindowGetsItsMessagesButCannotBeClosedOrCancelledWhileTheRunWorks) {
  Install t("run-close");
  std::vector<bool> refused;
  int pumpsWhileBusy = 0;  // while files are being installed
  t.d.ui.onPump = [&] {
    if (t.w.pageIndex != page::Install || !t.w.busy) return;
    if (t.w.installPage.overallProgress < 100) ++pumpsWhileBusy;  // not the pause after the run
    refused.push_back(!t.w.FormCloseQuery());
    t.w.Button1Click();
  };
  t.run();
  EXPECT_GT(pumpsWhileBusy, 0);
  ASSERT_FALSE(refused.empty());
  for (bool r : refused) EXPECT_TRUE(r);
  EXPECT_FALSE(t.w.ended);
  EXPECT_EQ(t.w.pageIndex, page::Finished);
  EXPECT_EQ(t.w.exitCode, qh::installer::kExitDone);
  EXPECT_TRUE(t.w.FormCloseQuery());
  EXPECT_TRUE(t.w.ended);
}

TEST(InstallRun, MinimalIntoAnExistingFolderWithoutDesktopLinks) {
  Install t("run-minimal");
  createFolderLevels(t.d.os, kFolder);
  t.w.CheckBox9.checked = false;
  t.run([&] { t.w.RadioButton2Click(); });
  EXPECT_FALSE(t.w.folderCreated);
  EXPECT_EQ(t.d.regText(RegRoot::LocalMachine, kUninstallEntry, u"UninstallString"),
            u"c:\\windows\\\\$qhUninstallV2$\\setup.exe /uninstall: 0,C:\\Apps\\Acme\\Editor");
  EXPECT_FALSE(t.d.exists(t.at(u"data\\images\\data1.bin")));
  EXPECT_TRUE(t.d.exists(t.at(u"editor.exe")));
  for (const Link& l : t.d.os.links) EXPECT_FALSE(CompareLeft(asciiLower(l.linkPath), kDesktop));
  // Finish without Run Application starts nothing.
  t.w.Button2Click();
  EXPECT_TRUE(t.w.ended);
  EXPECT_TRUE(t.d.os.shellRequests.empty());
}

const text kFailed = u"WARNING:" + newLine(2) + u"The installation failed and its changes were undone: ";

// Names that would be one file on Windows: the later one is refused and noted, while the same
// entry chosen twice is simply written again. An entry named like the run's temporary files is a
// file like any other, in a folder the run makes; a file of that name that was there before the
// run (a folder that exists) is left alone.
TEST(InstallRun, NamesDifferingInCaseAndNamesLikeTheTemporaryFiles) {
  struct Case {
    const char* name;
    bool folderExists;
  } cases[] = {{"run-names-new", false}, {"run-names-existing", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<text> ini = {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Editor", u"Version=2.1",
                                   u"", u"[Registry]", u"", u"[Minimal]", u"File=~qh1.tmp", u"File=readme.txt",
                                   u"File=a.dll", u"File=a.dll", u"File=\u00e9t\u00e9.txt", u"File=\u00c9T\u00c9.txt",
                                   u"File=zeta.txt,Sub"};
    const std::vector<std::pair<text, std::string>> payload = {
        {u"~qh1.tmp", "temporary-looking"}, {u"Readme.txt", "first"}, {u"README.TXT", "second"},
        {u"a.dll", "dll"}, {u"\u00e9t\u00e9.txt", "lower"}, {u"\u00c9T\u00c9.txt", "upper"}, {u"zeta.txt", "zeta"}};
    Install t(c.name, ini, payload, [&](Deployment& d) {
      if (c.folderExists) d.put(kFolder + u"\\~qh2.tmp", "there before");
    });
    t.run();
    ASSERT_FALSE(t.w.installFailed) << toUtf8(t.d.ui.messages.empty() ? u"" : t.d.ui.lastMessage().message);
    EXPECT_EQ(t.d.get(t.at(u"~qh1.tmp")), "temporary-looking");
    EXPECT_EQ(t.d.get(t.at(u"Readme.txt")), "first");
    EXPECT_EQ(t.d.get(t.at(u"a.dll")), "dll");
    EXPECT_EQ(t.d.get(t.at(u"\u00e9t\u00e9.txt")), "lower");
    EXPECT_EQ(t.d.get(t.at(u"sub\\zeta.txt")), "zeta");
    EXPECT_NE(t.w.Label24.find(u"whilst writing: \u00c9T\u00c9.txt."), text::npos) << toUtf8(t.w.Label24);
    std::vector<text> temporary;
    for (const DirEntry& e : t.d.os.listDir(kFolder, u"~qh*")) temporary.push_back(e.name);
    std::sort(temporary.begin(), temporary.end());
    const std::vector<text> expected =
        c.folderExists ? std::vector<text>{u"~qh1.tmp", u"~qh2.tmp"} : std::vector<text>{u"~qh1.tmp"};
    EXPECT_EQ(temporary, expected);
    if (c.folderExists) { EXPECT_EQ(t.d.get(kFolder + u"\\~qh2.tmp"), "there before"); }
    EXPECT_TRUE(t.d.os.listDir(kFolder + u"\\sub", u"~qh*").empty());
  }
}

TEST(InstallRun, WithoutAPayloadOrAnyFileToInstallTheRunFailsAndRegistersNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<text, std::string>> payload;
    text warning;
  } cases[] = {
      {"run-nopayload", {}, u"The installation files cannot be read. Cannot open archive"},
      {"run-nomatch", {{u"other.bin", "x"}}, u"No files found for extraction."},
      {"run-allrefused", {{u"a/../editor.exe", "x"}}, u"No files found for extraction."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install t(c.name, standardIni(), c.payload);
    t.run();
    EXPECT_EQ(t.w.pageIndex, page::Finished);
    EXPECT_EQ(t.w.Label24.substr(0, kFailed.size() + c.warning.size()), kFailed + c.warning);
    EXPECT_EQ(t.d.ui.lastMessage().icon, MsgIcon::Error);
    EXPECT_FALSE(t.w.CheckBox6.visible);
    EXPECT_FALSE(t.d.os.dirExists(kPrograms + u"Editor"));
    EXPECT_FALSE(t.d.os.dirExists(kFolder));
    EXPECT_TRUE(t.d.os.registry.keys().empty());
    t.w.Button2Click();  // Finish
    EXPECT_TRUE(t.w.ended);
  }
}

TEST(InstallRun, RegistryLinesKeepTheirRootAndNoteTheLastFailure) {
  Install t("run-registry",
            standardIni({u"Key=HKEY_LOCAL_MACHINE\\Software\\Acme\\Editor,integer,Runs,5",
                         u"Key=HKEY_CLASSES_ROOT\\Software\\Acme\\Other,BOOL,On,TRUE",
                         u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor,bool,Off,false",
                         u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor,bool,Maybe,yes",
                         u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor,integer,Count,12a",
                         u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor,string,Path,a,b",
                         u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor,integer,Minus,-2"}));
  t.run();
  auto dword = [&](RegRoot root, const text& key, const text& name) -> long long {
    const RegValue* v = t.d.reg(root, key, name);
    return v && v->type == RegValue::Type::Dword ? (long long)v->dword : -1;
  };
  EXPECT_EQ(dword(RegRoot::LocalMachine, u"Software\\Acme\\Editor", u"Runs"), 5);
  EXPECT_EQ(dword(RegRoot::LocalMachine, u"Software\\Acme\\Other", u"On"), 1);  // root of the line before
  EXPECT_EQ(dword(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Off"), 0);
  EXPECT_EQ(t.d.reg(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Maybe"), nullptr);
  EXPECT_EQ(t.d.reg(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Count"), nullptr);
  // Data is the rest of the line: the builder writes a "," in it as typed.
  EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Path"), u"a,b");
  EXPECT_EQ(dword(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Minus"), 0xFFFFFFFEll);
  EXPECT_EQ(t.w.Label24, u"WARNING:" + newLine(2) +
                             u"Setup reported an error whilst writing: HKEY_CURRENT_USER\\Software\\Acme\\Editor\\Count.");
}

TEST(InstallRun, AFirstRegistryLineWithAnUnknownRootUsesTheCurrentUser) {
  Install t("run-registry-root", standardIni({u"Key=HKEY_CLASSES_ROOT\\Software\\Acme,string,Name,x"}));
  t.run();
  EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Software\\Acme", u"Name"), u"x");
}

TEST(InstallRun, WithoutAdministratorRightsTheRunFailsAndUndoes) {
  // No rights on the machine root: the first value there fails, and without the uninstaller copy
  // the program could never be removed. Either way nothing of the program stays.
  Install t("run-norights", standardIni({u"Key=HKEY_LOCAL_MACHINE\\Software\\Acme,string,Name,x"}));
  t.d.os.readOnlyRoots.insert(RegRoot::LocalMachine);
  t.run();
  EXPECT_EQ(t.w.pageIndex, page::Finished);
  EXPECT_EQ(t.w.Label24, kFailed + u"Access is denied.\r\nHKEY_LOCAL_MACHINE\\Software\\Acme\\Name.");
  EXPECT_FALSE(t.d.exists(t.at(u"editor.exe")));

  Install u("run-nowindows");
  u.d.os.readOnlyPaths.push_back(u"c:\\windows");
  u.run();
  EXPECT_EQ(u.w.pageIndex, page::Finished);
  EXPECT_EQ(u.w.Label24, kFailed + u"Access is denied.\r\nc:\\windows\\\\$qhUninstallV2$.");
  EXPECT_FALSE(u.d.exists(u.at(u"editor.exe")));
  EXPECT_FALSE(u.d.os.dirExists(kFolder));
}

TEST(InstallRun, AFolderThatCannotBeMadeEndsTheRunButTheWindowCanClose) {
  Install t("run-folderfails");
  t.toSummary();
  // Checked on the Location page, but refused by the time the run makes it.
  t.d.os.readOnlyPaths.push_back(u"C:\\Apps");
  t.w.Button2Click();
  EXPECT_EQ(t.w.pageIndex, page::Finished);
  EXPECT_TRUE(t.w.installFailed);
  ASSERT_EQ(t.d.ui.messages.size(), 2u);  // the folder question, then the failure
  EXPECT_EQ(t.d.ui.lastMessage().icon, MsgIcon::Error);
  EXPECT_NE(t.d.ui.lastMessage().message.find(u"Access is denied."), text::npos);
  EXPECT_NE(t.d.ui.lastMessage().message.find(u"undone"), text::npos);
  EXPECT_FALSE(t.w.busy);
  EXPECT_EQ(t.d.ui.busyDepth, 0);
  EXPECT_TRUE(t.w.Button2.enabled);
  EXPECT_FALSE(t.w.Button3.enabled);
  EXPECT_FALSE(t.w.Button1.enabled);
  EXPECT_TRUE(t.d.os.registry.keys().empty());  // nothing after the failing step
  t.w.Button2Click();
  EXPECT_TRUE(t.w.ended);
}

TEST(InstallRun, ADamagedEntryEndsTheRunWithTheReadersMessage) {
  // Over an earlier version the file is written beside its target; into a new folder, directly.
  for (const bool installedBefore : {true, false}) {
    SCOPED_TRACE(installedBefore ? "over an earlier version" : "into a new folder");
    Install t(installedBefore ? "run-damaged-update" : "run-damaged-new",
              {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1", u"File=*.txt"},
              {{u"a.txt", std::string(4000, 'a')}});
    std::string bytes = t.d.get(u"c:\\deploy\\setup.qhs");
    bytes[30 + 5 + 4] ^= 0x55;  // inside the compressed data of the only entry
    t.d.put(u"c:\\deploy\\setup.qhs", bytes);
    if (installedBefore) {  // a damaged update must not cost the file
      createFolderLevels(t.d.os, kFolder);
      t.d.put(t.at(u"a.txt"), "installed before");
    }
    t.run();
    EXPECT_EQ(t.w.pageIndex, page::Finished);
    EXPECT_TRUE(t.w.installFailed);
    EXPECT_EQ(t.d.ui.lastMessage().icon, MsgIcon::Error);
    EXPECT_NE(t.d.ui.lastMessage().message.find(u"The archive entry \"a.txt\" is damaged"), text::npos);
    if (installedBefore) {
      EXPECT_EQ(t.d.get(t.at(u"a.txt")), "installed before");
      EXPECT_EQ(t.d.os.listDir(kFolder, u"*").size(), 1u);  // no partial or temporary file is left
    } else {
      EXPECT_FALSE(t.d.os.dirExists(kFolder));
    }
    EXPECT_FALSE(t.w.busy);
  }
}

TEST(InstallRun, EmptyFilesFillTheBars) {
  Install t("run-empty", {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1", u"File=*.txt"},
            {{u"a.txt", ""}, {u"b.txt", ""}});
  t.run();
  EXPECT_EQ(t.w.installPage.overallProgress, 100);
  EXPECT_EQ(t.w.installPage.fileProgress, 100);
  EXPECT_TRUE(t.d.exists(t.at(u"b.txt")));
  EXPECT_EQ(t.w.Label24, u"");
}

TEST(InstallRun, StartMenuFolderOfSeveralLevels) {
  Install t("run-startmenu");
  t.toSummary();
  t.w.Button3Click();  // back to Folder
  while (t.w.pageIndex != page::Folder) t.w.Button3Click();
  t.w.Edit1 = u"Acme\\Tools";
  t.run();
  EXPECT_EQ(t.w.pageIndex, page::Finished);
  EXPECT_TRUE(t.d.exists(kPrograms + u"acme\\tools\\Editor.lnk"));
}

TEST(InstallRun, UnsafeNamesNeverReachTheDisk) {
  Install t("run-unsafe",
            {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1", u"File=*.txt", u"File=good.dat,..\\..\\Evil"},
            {{u"..\\evil.txt", "bad"}, {u"ok.txt", "fine"}, {u"good.dat", "data"}});
  t.run();
  EXPECT_EQ(t.w.pageIndex, page::Finished);
  EXPECT_TRUE(t.d.exists(t.at(u"ok.txt")));
  EXPECT_FALSE(t.d.exists(u"C:\\Apps\\Acme\\evil.txt"));
  EXPECT_FALSE(t.d.exists(u"C:\\Apps\\evil.txt"));
  EXPECT_FALSE(t.d.exists(u"C:\\Apps\\evil\\good.dat"));
  EXPECT_FALSE(t.d.exists(u"C:\\evil\\good.dat"));
  EXPECT_EQ(t.w.Label24, u"WARNING:" + newLine(2) + u"Setup reported an error whilst writing: good.dat.");
}

TEST(InstallRun, LinkNamesAndTheRunTarget) {
  Install t("run-links",
            {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1", u"File=readme.txt", u"App=*.exe",
             u"App=my.tool.exe,Bin"},
            {{u"readme.txt", "r"}, {u"PackSmith.exe", "p"}, {u"two.exe", "t"}, {u"my.tool.exe", "m"}});
  t.run();
  std::vector<text> names;
  for (const Link& l : t.d.os.links)
    if (CompareLeft(asciiLower(l.linkPath), kPrograms)) names.push_back(l.linkPath.substr(kPrograms.size()));
  // The first entry bears no link, so no link carries the program name; an entry selected twice
  // gets its link twice.
  EXPECT_EQ(names, (std::vector<text>{u"Editor\\PackSmith.lnk", u"Editor\\two.lnk", u"Editor\\my.tool.lnk",
                                      u"Editor\\my.tool.lnk"}));
  EXPECT_EQ(t.w.Tasks, kFolder + u"\\PackSmith.exe");
  EXPECT_FALSE(t.w.CheckBox6.visible);  // the builder itself is never offered to run
}

TEST(InstallRun, OnlyTickedVisibleAssociationsUpToTheTwentyEighth) {
  std::vector<text> ini = {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1", u"App=editor.exe"};
  for (int i = 1; i <= 29; ++i) ini.push_back(u"Associate=.e" + toText(i) + u"|editor.exe");
  Install t("run-assoc", ini, {{u"editor.exe", "e"}});
  t.toSummary();
  t.w.aCheck[1].checked = false;
  t.w.Button2Click();
  EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, u".e1", u""), u"e1file");
  EXPECT_EQ(t.d.reg(RegRoot::ClassesRoot, u".e2", u""), nullptr);
  EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, u".e28", u""), u"e28file");
  EXPECT_EQ(t.d.reg(RegRoot::ClassesRoot, u".e29", u""), nullptr);
}

TEST(InstallRun, AScreensaverIsMadeCurrentAtFinish) {
  Install t("run-scr", {u"[Heron Installer v2.00]", u"ProgName=Fish", u"Version=1", u"Scr=Aquarium Deluxe.scr"},
            {{u"Aquarium Deluxe.scr", "scr"}});
  EXPECT_EQ(t.w.config.installFolder, u"c:\\windows\\system32\\");
  t.w.DirectoryEdit1 = t.w.config.installFolder;
  t.run();
  ASSERT_EQ(t.w.pageIndex, page::Finished);
  EXPECT_TRUE(t.d.exists(u"c:\\windows\\system32\\Aquarium Deluxe.scr"));
  EXPECT_FALSE(t.w.folderCreated);
  t.w.CheckBox6.checked = true;
  t.w.Button2Click();
  EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Control Panel\\Desktop", u"SCRNSAVE.EXE"),
            u"c:\\windows\\system32\\Aquari~1.scr");
  ASSERT_EQ(t.d.os.shellRequests.size(), 1u);
  EXPECT_EQ(t.d.os.shellRequests[0].file, u"rundll32.exe");
  EXPECT_EQ(t.d.os.shellRequests[0].parameters, u"shell32.dll,Control_RunDLL Desk.cpl,@0,1");
  EXPECT_EQ(t.d.os.shellRequests[0].directory, u"c:\\windows\\system32\\");
  EXPECT_TRUE(t.w.ended);
}


// ---- the run as a transaction -----------------------------------------------------------------

namespace fs = std::filesystem;

// Everything of the machine a run could change: every folder, every file with its content,
// every registry key and value.
std::vector<std::string> machineState(Deployment& d) {
  std::vector<std::string> state;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(d.os.root())) {
    const std::string rel = fs::relative(e.path(), d.os.root()).generic_string();
    state.push_back(e.is_regular_file() ? rel + "=" + qh::test::readBytes(e.path()) : rel + "/");
  }
  for (const auto& [id, key] : d.os.registry.keys()) state.push_back(toUtf8(key.path) + "\\");
  for (const text& value : d.os.registry.dump()) state.push_back(toUtf8(value));
  std::sort(state.begin(), state.end());
  return state;
}

// Equal machine states, or what one has that the other has not.
testing::AssertionResult sameMachine(const std::vector<std::string>& state, const std::vector<std::string>& expected) {
  std::vector<std::string> extra, missing;
  std::set_difference(state.begin(), state.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), state.begin(), state.end(), std::back_inserter(missing));
  if (extra.empty() && missing.empty()) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  for (const std::string& line : extra) failure << "\n  more: " << line;
  for (const std::string& line : missing) failure << "\n  less: " << line;
  return failure;
}

// An earlier version in the installation folder, a value the setup changes, an extension
// another program holds and a desktop link of the same name.
void earlierVersion(Deployment& d) {
  createFolderLevels(d.os, kFolder);
  d.put(kFolder + u"\\editor.exe", "editor 2.0");
  d.put(kFolder + u"\\readme.txt", "readme 2.0");
  d.os.regWriteString(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Colour", u"red");
  d.os.regWriteString(RegRoot::ClassesRoot, u".txt", u"", u"notepadfile");
  d.put(kDesktop + u"Editor.lnk", "an older link");
}

bool samePlace(const text& a, const text& b) { return equalsNoCase(a, b); }

TEST(InstallTransaction, AFailureAtAnyStepLeavesTheMachineAsItWas) {
  const text colour = u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor,string,Colour,blue";
  struct Case {
    const char* name;
    std::string kind;
    text place;
  } cases[] = {
      {"first file", "move", kFolder + u"\\editor.exe"},
      {"middle file", "move", kFolder + u"\\readme.txt"},
      {"registry value", "value", u"Software\\Acme\\Editor\\Colour"},
      {"association", "value", u"Software\\Classes\\txtfile\\shell\\open\\command\\"},
      {"link", "link", kStartup + u"helper.lnk"},
      {"uninstaller copy", "copy", u"c:\\windows\\\\$qhUninstallV2$\\setup.exe"},
      {"uninstall entry", "value", kUninstallEntry + u"\\UninstallString"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install t(std::string("tx-") + c.name, standardIni({colour}), kPayload, earlierVersion);
    const std::vector<std::string> before = machineState(t.d);
    bool refused = false;  // the first such change only, so that taking it back can work
    t.d.os.refuse = [&](std::string_view kind, const text& place) {
      return !refused && kind == c.kind && samePlace(place, c.place) && (refused = true);
    };
    t.run();

    EXPECT_TRUE(t.w.installFailed);
    EXPECT_EQ(t.w.pageIndex, page::Finished);
    EXPECT_EQ(t.w.Label24.substr(0, kFailed.size()), kFailed);
    EXPECT_NE(t.d.ui.lastMessage().message.find(u"undone"), text::npos);
    EXPECT_EQ(machineState(t.d), before);
    EXPECT_EQ(t.d.get(kFolder + u"\\editor.exe"), "editor 2.0");
  }
}

TEST(InstallTransaction, AFileInUseAsksRetryOrCancelAndRetryGoesOn) {
  Install t("tx-inuse", standardIni(), kPayload, earlierVersion);
  int refusals = 1;  // the program holding editor.exe ends after the first question
  t.d.os.refuse = [&](std::string_view kind, const text& place) {
    return kind == "move" && samePlace(place, kFolder + u"\\editor.exe") && refusals-- > 0;
  };
  t.d.os.holders = {u"Acme Editor"};
  t.d.ui.messageAnswers.push_back(MsgResult::Retry);
  t.run();

  ASSERT_FALSE(t.w.installFailed) << toUtf8(t.d.ui.lastMessage().message);
  ASSERT_EQ(t.d.ui.messages.size(), 1u);
  const auto& question = t.d.ui.messages[0];
  EXPECT_EQ(question.buttons, MsgButtons::RetryCancel);
  EXPECT_NE(question.message.find(u"\"" + kFolder + u"\\editor.exe\" cannot be replaced"), text::npos);
  EXPECT_NE(question.message.find(u"It is in use by: Acme Editor."), text::npos);
  EXPECT_EQ(t.d.get(t.at(u"editor.exe")), std::string(3000, 'e'));
  EXPECT_EQ(t.d.get(t.at(u"readme.txt")), "read");
  // What was kept aside for the undo goes once the run has succeeded.
  for (const DirEntry& e : t.d.os.listDir(kFolder, u"*")) EXPECT_EQ(e.name.find(u".qhold"), text::npos) << toUtf8(e.name);
  EXPECT_EQ(t.d.os.listDir(kFolder, u"~qh*").size(), 0u);
}

// In a folder the run made, files are written under their own names; a file that another
// program puts there meanwhile is replaced the careful way, and an undo gives it back.
TEST(InstallTransaction, AFileThatAppearsInTheNewFolderIsKeptForTheUndo) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the run fails later" : "the run succeeds");
    Install t(fails ? "tx-appears-fails" : "tx-appears");
    t.d.os.afterCreateDir = [&](const text& folder) {
      if (samePlace(folder, kFolder + u"\\")) t.d.put(t.at(u"readme.txt"), "another program's");
    };
    if (fails)
      t.d.os.refuse = [&](std::string_view kind, const text& place) {
        return kind == "value" && samePlace(place, kUninstallEntry + u"\\UninstallString");
      };
    t.run();
    EXPECT_EQ(t.w.installFailed, fails);
    EXPECT_EQ(t.d.get(t.at(u"readme.txt")), fails ? "another program's" : "read");
    const std::vector<DirEntry> left = t.d.os.listDir(kFolder, u"*");
    if (fails) {
      EXPECT_EQ(left.size(), 1u);
    }
    for (const DirEntry& e : left)
      EXPECT_TRUE(e.name.find(u".qhold") == text::npos && e.name.find(u"~qh") == text::npos) << toUtf8(e.name);
  }
}

TEST(InstallTransaction, TooLittleFreeSpaceWritesNothing) {
  Install t("tx-space", {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1", u"File=big.bin"},
            {{u"big.bin", std::string(3 * 1048576, 'b')}});
  t.d.os.freeBytes = 1048576;
  const std::vector<std::string> before = machineState(t.d);
  t.run();
  EXPECT_TRUE(t.w.installFailed);
  EXPECT_NE(t.d.ui.lastMessage().message.find(u"There is not enough free space on C: to install the files: they need "
                                              u"3.0 MB, and the drive has 1.0 MB free."),
            text::npos)
      << toUtf8(t.d.ui.lastMessage().message);
  EXPECT_EQ(machineState(t.d), before);
}

TEST(InstallTransaction, AnUpgradeGoesWhereTheProgramIsAndLeavesOneEntry) {
  const text earlierEntry = text(kUninstallKey) + u"Editor v2.0";
  Install t("tx-upgrade", standardIni(), kPayload, [&](Deployment& d) {
    earlierVersion(d);
    d.registerEntry(u"Editor v2.0", kFolder, /*created=*/true);
    d.os.regWriteString(RegRoot::LocalMachine, earlierEntry, u"DisplayName", u"Editor");
    // Another program of another name stays whatever happens.
    d.registerEntry(u"Viewer v1", u"C:\\Apps\\Viewer");
    d.os.regWriteString(RegRoot::LocalMachine, text(kUninstallKey) + u"Viewer v1", u"DisplayName", u"Viewer");
  });
  EXPECT_EQ(t.proposedFolder, kFolder);
  t.run();
  ASSERT_FALSE(t.w.installFailed) << toUtf8(t.d.ui.lastMessage().message);
  EXPECT_EQ(t.d.get(t.at(u"editor.exe")), std::string(3000, 'e'));
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::LocalMachine, earlierEntry));
  EXPECT_TRUE(t.d.os.regKeyExists(RegRoot::LocalMachine, text(kUninstallKey) + u"Viewer v1"));
  // The folder was the earlier install's to remove, and still is.
  EXPECT_EQ(t.d.regText(RegRoot::LocalMachine, kUninstallEntry, u"UninstallString"),
            u"c:\\windows\\\\$qhUninstallV2$\\setup.exe /uninstall: 1," + kFolder);
  text parent = kUninstallKey;
  parent.pop_back();
  EXPECT_EQ(t.d.os.regSubKeys(RegRoot::LocalMachine, parent), (std::vector<text>{u"Editor v2.1", u"Viewer v1"}));

  // The same version again: the same folder, the same one entry.
  Install again("tx-reinstall", standardIni(), kPayload, [&](Deployment& d) {
    d.registerEntry(u"Editor v2.1", kFolder);
    d.os.regWriteString(RegRoot::LocalMachine, kUninstallEntry, u"DisplayName", u"Editor");
  });
  EXPECT_EQ(again.proposedFolder, kFolder);
}

// A disk that fills up part-way through a step leaves what the step had begun (the copy made
// empty): that too is taken back, and with it the folder the run made.
TEST(InstallTransaction, ADiskThatFillsUpAtAnyWriteLeavesTheMachineAsItWas) {
  const text uninstaller = u"c:\\windows\\\\$qhUninstallV2$";
  struct Case {
    const char* name;
    std::string kind;
    text place;
  } cases[] = {
      {"configuration copy", "copy", kFolder + u"\\setup.ini"},
      {"icon copy", "copy", kFolder + u"\\setup.ico"},
      {"uninstaller copy", "copy", uninstaller + u"\\setup.exe"},
      {"desktop link", "link", kDesktop + u"Editor.lnk"},
      {"startup link", "link", kStartup + u"helper.lnk"},
  };
  for (const bool upgrade : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (upgrade ? " over an earlier version" : " into a new folder"));
      Install t(std::string("tx-full-") + c.name + (upgrade ? "-upgrade" : ""), standardIni(), kPayload,
                [&](Deployment& d) {
                  if (!upgrade) return;
                  earlierVersion(d);
                  createFolderLevels(d.os, uninstaller);
                  d.put(uninstaller + u"\\setup.exe", "MZ an older installer");
                });
      const std::vector<std::string> before = machineState(t.d);
      t.d.os.fillUp = [&](std::string_view kind, const text& place) { return kind == c.kind && samePlace(place, c.place); };
      t.run([&] { t.w.RadioButton1Click(); });  // Custom: every group, so every kind of link

      EXPECT_TRUE(t.w.installFailed);
      const text message = t.d.ui.lastMessage().message;
      EXPECT_NE(message.find(u"There is not enough space on the disk."), text::npos) << toUtf8(message);
      EXPECT_EQ(message.find(u"could not be restored"), text::npos) << toUtf8(message);
      EXPECT_TRUE(sameMachine(machineState(t.d), before));
    }
  }
}

// ---- a run that was killed ---------------------------------------------------------------------

// An earlier version, installed and registered by this setup.
void registeredEarlierVersion(Deployment& d) {
  earlierVersion(d);
  d.registerEntry(u"Editor v2.0", kFolder, /*created=*/true);
  d.os.regWriteString(RegRoot::LocalMachine, text(kUninstallKey) + u"Editor v2.0", u"DisplayName", u"Editor");
}

// The same setup started again on the same machine, Next through to the Finished page; true
// when that run succeeded.
bool installAgain(Deployment& d) {
  InstallerWizard w(d.os, d.ui);
  w.FormActivate({});
  w.DirectoryEdit1 = kFolder;
  w.CheckBox1.checked = true;
  for (int presses = 0; presses < 20 && w.pageIndex != page::Finished && !w.ended; ++presses) w.Button2Click();
  return w.pageIndex == page::Finished && !w.installFailed;
}

// The machine without the deployment folder, whose archive differs between two sandboxes by the
// times of its entries: what two runs in two sandboxes can be compared by.
std::vector<std::string> installedState(Deployment& d) {
  std::vector<std::string> state = machineState(d);
  state.erase(std::remove_if(state.begin(), state.end(), [](const std::string& s) { return s.rfind("c/deploy", 0) == 0; }),
              state.end());
  // The Location page's check makes the first missing level (C:\Apps) to see that it can, and
  // takes it away again; a setup killed in between leaves it, and the next run, finding it there,
  // does not record it as made. That folder stays on record in either run's machine state.
  for (std::string& s : state)
    if (s.find(".record=") != std::string::npos)
      if (const size_t at = s.find("folder\tC:\\Apps\r\n"); at != std::string::npos) s.erase(at, 16);
  return state;
}

// The machine after one run that nothing interrupted, and the number of changes that run made.
std::pair<std::vector<std::string>, int> cleanRun(const std::string& name, const std::function<void(Deployment&)>& machine) {
  Install t(name, standardIni(), kPayload, machine);
  int changes = 0;
  t.d.os.beforeChange = [&](std::string_view, const text&) { ++changes; };
  t.run();
  EXPECT_FALSE(t.w.installFailed);
  return {installedState(t.d), changes};
}

// Where a run is killed: at every change natively; under Wine, where one install takes about a
// second, at every eighth, which still reaches each phase of the run.
#ifdef _WIN32
constexpr int kKillStride = 8;
#else
constexpr int kKillStride = 1;
#endif

// Whatever change a killed run had reached (the commit included), the next run of the setup
// ends with the machine exactly as one run alone leaves it: nothing kept aside, no temporary
// file, no second entry, and what each extension opened with before still on record.
TEST(InstallRecovery, ARunKilledAtAnyChangeIsPutRightByTheNext) {
  struct Case {
    const char* name;
    std::function<void(Deployment&)> machine;
  } cases[] = {{"new", {}}, {"upgrade", registeredEarlierVersion}};
  for (const Case& c : cases) {
    const auto [reference, changes] = cleanRun(std::string("kill-") + c.name, c.machine);
    ASSERT_GT(changes, 20);
    for (int k = 0; k < changes; k += kKillStride) {
      SCOPED_TRACE(std::string(c.name) + ", killed before change " + std::to_string(k));
      Install t(std::string("kill-") + c.name + "-" + std::to_string(k), standardIni(), kPayload, c.machine);
      int seen = 0;
      t.d.os.beforeChange = [&](std::string_view, const text&) {
        if (seen++ == k) throw Killed{};
      };
      EXPECT_THROW(t.run(), Killed);
      t.d.os.beforeChange = {};
      ASSERT_TRUE(installAgain(t.d)) << toUtf8(t.d.ui.lastMessage().message);
      EXPECT_TRUE(sameMachine(installedState(t.d), reference));
    }
  }
}

// A run killed while it puts a killed run right is put right in its turn.
TEST(InstallRecovery, ARunKilledWhileItTakesBackAnotherIsPutRightByTheNext) {
  const auto [reference, changes] = cleanRun("kill-twice", registeredEarlierVersion);
  for (const int k : {changes / 3, changes * 2 / 3}) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    Install t("kill-twice-" + std::to_string(k), standardIni(), kPayload, registeredEarlierVersion);
    int seen = 0;
    t.d.os.beforeChange = [&](std::string_view, const text&) {
      if (seen++ == k) throw Killed{};
    };
    EXPECT_THROW(t.run(), Killed);
    seen = 0;
    t.d.os.beforeChange = [&](std::string_view, const text&) {
      if (seen++ == 2) throw Killed{};
    };
    EXPECT_THROW(installAgain(t.d), Killed);
    t.d.os.beforeChange = {};
    ASSERT_TRUE(installAgain(t.d)) << toUtf8(t.d.ui.lastMessage().message);
    EXPECT_TRUE(sameMachine(installedState(t.d), reference));
  }
}

// Killed in the middle of a large file: written under its own name in a folder of the run's
// own, under a temporary name beside the file it replaces otherwise. Either is gone after the
// next run.
TEST(InstallRecovery, ARunKilledWhileWritingALargeFileIsPutRightByTheNext) {
  std::string large(4 << 20, '\0');
  uint32_t seed = 1;
  for (char& c : large) c = char((seed = seed * 1103515245u + 12345u) >> 24);
  std::vector<std::pair<text, std::string>> payload = kPayload;
  payload[0].second = large;  // editor.exe
  struct Case {
    const char* name;
    std::function<void(Deployment&)> machine;
    text partial;
  } cases[] = {{"new", {}, kFolder + u"\\editor.exe"}, {"upgrade", registeredEarlierVersion, kFolder + u"\\~qh1.tmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install clean(std::string("kill-large-clean-") + c.name, standardIni(), payload, c.machine);
    clean.run();
    ASSERT_FALSE(clean.w.installFailed);
    const std::vector<std::string> reference = installedState(clean.d);

    Install t(std::string("kill-large-") + c.name, standardIni(), payload, c.machine);
    t.d.ui.onPump = [&] {
      t.d.os.virtualTicks += InstallRun::kRefreshIntervalMs;  // every piece written redraws
      const int progress = t.w.installPage.fileProgress;
      if (progress > 0 && progress < 100) throw Killed{};
    };
    EXPECT_THROW(t.run(), Killed);
    t.d.ui.onPump = {};
    const std::optional<uint64_t> written = t.d.os.fileSize(c.partial);
    ASSERT_TRUE(written.has_value());
    EXPECT_LT(*written, large.size());
    ASSERT_TRUE(installAgain(t.d)) << toUtf8(t.d.ui.lastMessage().message);
    EXPECT_TRUE(sameMachine(installedState(t.d), reference));
  }
}

// An installer that kept no journal on disk, killed during an upgrade, left the files it replaced
// under ".qhold" names and the file it was writing under a temporary name. The next run finds
// them by their names in the registered folder: a copy whose file is missing goes back, the
// others go.
TEST(InstallRecovery, WithoutAJournalTheLeftoversAreFoundByTheirNames) {
  Install t("leftovers", standardIni(), kPayload, [&](Deployment& d) {
    registeredEarlierVersion(d);
    d.put(kFolder + u"\\editor.exe", "editor 2.1, placed before the kill");
    d.put(kFolder + u"\\editor.exe.qhold", "editor 2.0");
    d.put(kFolder + u"\\readme.txt.qhold", "readme 2.0");  // readme.txt itself was moved aside
    d.os.moveFile(kFolder + u"\\readme.txt", kFolder + u"\\readme.txt.qhold2");
    d.put(kFolder + u"\\notes.txt.qhold", "the user's notes");  // no file of the new version
    d.put(kFolder + u"\\~qh1.tmp", std::string(1000, 'p'));
    createFolderLevels(d.os, kFolder + u"\\bin\\tools");
    d.put(kFolder + u"\\bin\\tools\\helper.exe.QHOLD", "helper 2.0");
  });
  t.run();
  ASSERT_FALSE(t.w.installFailed) << toUtf8(t.d.ui.lastMessage().message);
  for (const text& folder : {kFolder, kFolder + u"\\bin\\tools"})
    for (const DirEntry& e : t.d.os.listDir(folder, u"*"))
      EXPECT_TRUE(asciiLower(e.name).find(u".qhold") == text::npos && e.name.find(u"~qh") == text::npos)
          << toUtf8(e.name);
  EXPECT_EQ(t.d.get(t.at(u"notes.txt")), "the user's notes");
  EXPECT_EQ(t.d.get(t.at(u"editor.exe")), std::string(3000, 'e'));
  EXPECT_EQ(t.d.get(t.at(u"readme.txt")), "read");
}

// A second setup of the same product started while the first is still at work must not take the
// first one's journal for a killed run's.
TEST(InstallRecovery, ARunThatHasNotEndedIsLeftAlone) {
  Install t("live", standardIni(), kPayload, earlierVersion);
  const text journal = u"c:\\windows\\\\$qhUninstallV2$\\" + journalFileName(u"Editor");
  createFolderLevels(t.d.os, u"c:\\windows\\$qhUninstallV2$");
  InstallJournal live(t.d.os);
  const Result<InstallJournal::OnDisk> kept = live.keepOnDisk(journal, u"Editor");
  ASSERT_TRUE(kept && *kept == InstallJournal::OnDisk::Kept) << toUtf8(kept.error());
  ASSERT_TRUE(live.creatingFile(kFolder + u"\\editor.exe"));
  const std::vector<std::string> before = machineState(t.d);
  t.run();
  EXPECT_TRUE(t.w.installFailed);
  EXPECT_NE(t.d.ui.lastMessage().message.find(u"Another installation of Editor has not ended yet."), text::npos)
      << toUtf8(t.d.ui.lastMessage().message);
  EXPECT_EQ(machineState(t.d), before);
  EXPECT_EQ(t.d.get(t.at(u"editor.exe")), "editor 2.0");
}

TEST(InstallTransaction, HostilePayloadNamesAndAssociations) {
  // Two entries one file on Windows; a program name that climbs out of the Start menu; the
  // associations that would take over starting programs.
  Install t("tx-hostile",
            {u"[Heron Installer v2.00]", u"ProgName=..\\..\\x", u"Version=1", u"App=*.txt", u"Associate=.exe|Readme.txt",
             u"Associate=.|Readme.txt", u"Associate=.md|Readme.txt"},
            {{u"Readme.txt", "first"}, {u"README.TXT", "second"}});
  t.run();
  ASSERT_FALSE(t.w.installFailed) << toUtf8(t.d.ui.lastMessage().message);
  EXPECT_EQ(t.d.get(t.at(u"Readme.txt")), "first");
  EXPECT_EQ(t.d.os.listDir(kFolder, u"*.txt").size(), 1u);
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::ClassesRoot, u".exe"));
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::ClassesRoot, u"."));
  EXPECT_EQ(t.d.regText(RegRoot::ClassesRoot, u".md", u""), u"mdfile");
  EXPECT_NE(t.w.Label24.find(u"\".\" (not made"), text::npos) << toUtf8(t.w.Label24);
  ASSERT_FALSE(t.d.os.links.empty());
  for (const Link& l : t.d.os.links)
    EXPECT_TRUE(CompareLeft(l.linkPath, kDesktop) || CompareLeft(l.linkPath, kPrograms + u"_\\_\\x\\"))
        << toUtf8(l.linkPath);
}

TEST(InstallTransaction, StartMenuFolderNamesAreMadeSafeLevelByLevel) {
  struct Case {
    text typed, made;
  } cases[] = {
      {u"Acme\\Tools", u"Acme\\Tools"}, {u"..\\..\\x", u"_\\_\\x"},   {u"\\Acme\\\\Tools\\", u"Acme\\Tools"},
      {u"c:\\evil", u"c_\\evil"},     {u"Acme. \\con", u"Acme\\_con"}, {u"a/b", u"a\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.typed));
    EXPECT_EQ(safeStartMenuFolder(c.typed), c.made);
  }
}

// ---- extraction on two cores ------------------------------------------------------------------

std::string payloadBytes(size_t size, unsigned seed, bool compressible) {
  std::string s;
  uint32_t x = seed * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1664525u + 1013904223u;
    if (compressible)
      s += "line " + std::to_string(x % 977) + " of file " + std::to_string(seed) + "\r\n";
    else
      s += char(x >> 24);
  }
  s.resize(size);
  return s;
}

// What one run did, for comparing runs on one and on two cores.
struct Observed {
  std::vector<std::string> machine;   // files, folders and registry afterwards
  std::vector<std::string> changes;   // every change in order: what the journal records
  std::vector<std::string> progress;  // the Install page at every redraw
  bool failed = false;
  text message;
};

Observed installOn(unsigned processors, const std::string& name, const std::vector<std::pair<text, std::string>>& payload,
                   bool store, const text& refusedMove, const std::string& damage) {
  Install t(name + "-" + std::to_string(processors),
            {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1", u"", u"[Minimal]", u"App=editor.exe",
             u"File=*.dat,Data"},
            {}, [&](Deployment& d) {
              earlierVersion(d);
              // An earlier copy: the run writes beside it and moves the new one over it.
              if (!refusedMove.empty()) {
                createFolderLevels(d.os, kFolder + u"\\Data");
                d.put(refusedMove, "an earlier copy");
              }
            });
  t.d.archive(payload, store);
  if (!damage.empty()) {
    std::string bytes = t.d.get(u"c:\\deploy\\setup.qhs");
    const size_t at = bytes.find(damage);
    EXPECT_NE(at, std::string::npos);
    bytes[at + damage.size() / 2] ^= 0x55;
    t.d.put(u"c:\\deploy\\setup.qhs", bytes);
  }
  t.w.processors = processors;
  Observed o;
  t.d.os.beforeChange = [&](std::string_view kind, const text& place) {
    o.changes.push_back(std::string(kind) + " " + toUtf8(place));
  };
  bool refused = false;  // the first such move only, so that taking it back can work
  t.d.os.refuse = [&](std::string_view kind, const text& place) {
    return !refused && kind == "move" && samePlace(place, refusedMove) && (refused = true);
  };
  const std::vector<std::string> before = machineState(t.d);
  t.d.ui.onPump = [&] {
    const InstallPageState& p = t.w.installPage;
    o.progress.push_back(toUtf8(p.status) + " " + std::to_string(p.fileProgress) + " " + std::to_string(p.overallProgress));
  };
  t.run();
  o.machine = installedState(t.d);
  o.failed = t.w.installFailed;
  if (o.failed) {
    o.message = t.d.ui.lastMessage().message;
    EXPECT_TRUE(sameMachine(machineState(t.d), before));  // undone
  }
  return o;
}

// The entries inflated (or read and checked) on a second core while the first writes: the same
// files, the same changes in the same order and the same progress as on one core, and a failure
// on either thread undoes the run.
TEST(InstallOnTwoCores, SameFilesJournalAndProgressAsOnOne) {
  std::vector<std::pair<text, std::string>> small, large, mixed;
  for (unsigned i = 0; i < 150; ++i) small.push_back({u"s" + toText((long long)i) + u".dat", payloadBytes(100 + i * 37, i, i % 3 != 0)});
  for (unsigned i = 0; i < 4; ++i) large.push_back({u"l" + toText((long long)i) + u".dat", payloadBytes(3'500'000, 100 + i, i != 2)});
  mixed = small;
  mixed.insert(mixed.begin() + 40, large.begin(), large.begin() + 3);
  mixed.push_back({u"empty.dat", ""});
  for (auto* p : {&small, &large, &mixed}) p->push_back({u"editor.exe", payloadBytes(5000, 7, true)});
  // Stored entries hold their bytes as they are: a changed byte in the middle of the
  // incompressible one shows only in its CRC check, found by the thread that reads it ahead.
  const std::string damage = large[2].second.substr(1'000'000, 64);

  struct Case {
    const char* name;
    const std::vector<std::pair<text, std::string>>& payload;
    bool store;
    text refusedMove;  // a failure of the writing thread
    bool damage;       // a failure of the reading thread
  } cases[] = {
      {"small files", small, false, {}, false},
      {"large files", large, false, {}, false},
      {"mixed, stored entries", mixed, true, {}, false},
      {"mixed, deflated", mixed, false, {}, false},
      {"the writing thread fails", mixed, false, kFolder + u"\\Data\\l1.dat", false},
      {"the reading thread fails", mixed, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = c.damage ? damage : std::string();
    Observed one = installOn(1, std::string("cores-") + c.name, c.payload, c.store, c.refusedMove, damaged);
    Observed two = installOn(2, std::string("cores-") + c.name, c.payload, c.store, c.refusedMove, damaged);
    EXPECT_EQ(one.failed, c.damage || !c.refusedMove.empty());
    EXPECT_EQ(two.failed, one.failed);
    EXPECT_EQ(two.message, one.message);
    EXPECT_TRUE(sameMachine(two.machine, one.machine));
    EXPECT_EQ(two.changes, one.changes);
    EXPECT_EQ(two.progress, one.progress);
    EXPECT_GT(one.progress.size(), 3u);
  }
}

}  // namespace
}  // namespace qh::installer

// ---- over an installed version -----------------------------------------------------------------

namespace qh::installer {
namespace {

// The standard setup at `version`; 1.1 no longer has the readme files.
std::vector<text> versionIni(const text& version) {
  std::vector<text> lines;
  for (const text& line : standardIni()) {
    if (line == u"File=readme.*" && version != u"1.0") continue;
    lines.push_back(line == u"Version=2.1" ? u"Version=" + version : line);
  }
  return lines;
}

struct LinesLog : LogSink {
  std::vector<text> lines;
  void write(text_view what, const text& detail) override { lines.push_back(text(what) + u": " + detail); }
  bool hasPrefix(const text& prefix) const {
    return std::any_of(lines.begin(), lines.end(), [&](const text& l) { return l.rfind(prefix, 0) == 0; });
  }
};

struct Versions {
  Versions() : d("over-versions") {
    d.archive(kPayload);
    d.put(u"c:\\deploy\\setup.ico", "icon");
  }
  // A silent run of `version`; returns its exit code.
  int silent(const text& version, bool allowDowngrade = false) {
    d.ini(versionIni(version));
    log.lines.clear();
    InstallerWizard w(d.os, d.ui);
    w.log = &log;
    w.allowDowngrade = allowDowngrade;
    return w.runUnattended({});
  }
  std::vector<text> entries() {
    text parent = kUninstallKey;
    parent.pop_back();
    return d.os.regSubKeys(RegRoot::LocalMachine, parent);
  }
  Deployment d;
  LinesLog log;
};

const text kTools = kPrograms + u"acme tools\\";

// 1.0 with its choices made in the wizard, then 1.1 silently: an upgrade in place that keeps the
// choices and drops what 1.1 no longer has; 1.1 again repairs; 1.0 again is refused unless allowed.
TEST(InstallOverAVersion, UpgradeRepairAndDowngrade) {
  Versions v;
  Deployment& d = v.d;
  {
    d.ini(versionIni(u"1.0"));
    InstallerWizard w(d.os, d.ui);
    w.FormActivate({});
    EXPECT_EQ(w.installKind, InstallKind::Fresh);
    EXPECT_EQ(w.welcomeNote, u"");
    w.DirectoryEdit1 = kFolder;
    w.CheckBox1.checked = true;
    while (w.pageIndex != page::Finished && !w.ended) {
      if (w.pageIndex == page::Type) {
        w.RadioButton1Click();  // Custom: Data, not Extras
        w.groupBoxes[1].checked = false;
      }
      if (w.pageIndex == page::Folder) {
        w.Edit1 = u"Acme Tools";
        w.CheckBox9.checked = false;
      }
      w.Button2Click();
    }
    ASSERT_FALSE(w.installFailed);
    ASSERT_TRUE(d.exists(kFolder + u"\\readme.txt"));
  }

  ASSERT_EQ(v.silent(u"1.1"), kExitDone);
  EXPECT_TRUE(v.log.hasPrefix(u"Upgrading: Editor 1.0 to 1.1")) << toUtf8(v.log.lines.front());
  EXPECT_EQ(v.entries(), std::vector<text>{u"Editor v1.1"});
  const text entry = text(kUninstallKey) + u"Editor v1.1";
  EXPECT_EQ(d.regText(RegRoot::LocalMachine, entry, u"DisplayVersion"), u"1.1");
  EXPECT_FALSE(d.exists(kFolder + u"\\readme.txt"));  // dropped in 1.1
  EXPECT_FALSE(d.exists(kFolder + u"\\readme.md"));
  EXPECT_TRUE(d.exists(kFolder + u"\\data\\images\\data1.bin"));  // the groups chosen for 1.0
  EXPECT_FALSE(d.exists(kFolder + u"\\extra.exe"));
  EXPECT_TRUE(d.exists(kTools + u"Editor.lnk"));  // the Start menu folder chosen for 1.0
  EXPECT_FALSE(d.exists(kDesktop + u"Editor.lnk"));  // no desktop links, as chosen
  const std::optional<InstallationRecord> record =
      readRecord(d.os, u"c:\\windows\\\\$qhUninstallV2$\\" + recordFileName(u"Editor"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, u"1.1");
  EXPECT_EQ(record->setupType, u"Custom");
  for (const RecordedFile& f : record->files) EXPECT_EQ(f.path.find(u"readme"), text::npos) << toUtf8(f.path);

  // The same version: a repair, announced on the Welcome page.
  {
    InstallerWizard w(d.os, d.ui);
    w.FormActivate({});
    EXPECT_EQ(w.installKind, InstallKind::Repair);
    EXPECT_NE(w.welcomeNote.find(u"Setup will repair it"), text::npos) << toUtf8(w.welcomeNote);
    EXPECT_EQ(w.Edit1, u"Acme Tools");
    EXPECT_EQ(w.installType, InstallType::Custom);
    EXPECT_FALSE(w.CheckBox9.checked);
  }
  d.os.deleteFile(kFolder + u"\\a.dll");
  ASSERT_EQ(v.silent(u"1.1"), kExitDone);
  EXPECT_TRUE(v.log.hasPrefix(u"Repairing: Editor 1.1"));
  EXPECT_TRUE(d.exists(kFolder + u"\\a.dll"));
  EXPECT_EQ(v.entries(), std::vector<text>{u"Editor v1.1"});

  // An older version: refused silently, declined in the wizard (No is the default answer), and
  // in either case nothing changes.
  const std::vector<std::string> before = machineState(d);
  EXPECT_EQ(v.silent(u"1.0"), kExitDowngradeRefused);
  EXPECT_TRUE(v.log.hasPrefix(u"Refused: Editor 1.1 is installed, which is newer than this setup's version 1.0."));
  {
    InstallerWizard w(d.os, d.ui);
    d.ui.messageAnswers.push_back(MsgResult::No);
    w.FormActivate({});
    EXPECT_TRUE(w.ended);
    EXPECT_EQ(w.exitCode, kExitCancelled);
    EXPECT_EQ(d.ui.lastMessage().buttons, MsgButtons::YesNoDefaultNo);
  }
  std::vector<std::string> after = machineState(d);
  after.erase(std::remove(after.begin(), after.end(), "c/deploy/setup.ini=" + d.get(u"c:\\deploy\\setup.ini")), after.end());
  std::vector<std::string> expected = before;
  expected.erase(std::remove_if(expected.begin(), expected.end(),
                                [](const std::string& s) { return s.rfind("c/deploy/setup.ini=", 0) == 0; }),
                 expected.end());
  EXPECT_TRUE(sameMachine(after, expected));

  ASSERT_EQ(v.silent(u"1.0", /*allowDowngrade=*/true), kExitDone);
  EXPECT_TRUE(v.log.hasPrefix(u"Downgrading: Editor 1.1 to 1.0"));
  EXPECT_EQ(v.entries(), std::vector<text>{u"Editor v1.0"});
  EXPECT_EQ(d.regText(RegRoot::LocalMachine, text(kUninstallKey) + u"Editor v1.0", u"DisplayVersion"), u"1.0");
  EXPECT_TRUE(d.exists(kFolder + u"\\readme.txt"));
}

}  // namespace
}  // namespace qh::installer

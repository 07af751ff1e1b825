// One file entry followed from the builder's project to its removal: the project entry is read
// against the disk, deployed (payload and setup.ini), installed by the wizard and removed by the
// uninstall run. Each row names what the entry must become at every stage.
#include <gtest/gtest.h>

#include "builder/deploy/deploy_run.h"
#include "deployment_fixture.h"
#include "shared/text_fields.h"

namespace qh::installer {
namespace {

using test::Deployment;

const text kFolder = u"C:\\Apps\\Demo";
const text kDesktop = u"c:\\users\\public\\desktop\\";
const text kStartup = u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\startup\\";

struct Row {
  text entry;                        // the project's line
  text source;                       // the file on the builder's disk (empty: none)
  text iniLine;                      // its setup.ini line
  std::vector<text> extraction;      // its extraction list lines, sizes left out
  std::vector<text> installed;       // below the installation folder
};

// The kinds, a "," in an existing folder, a sub folder that is made in lower case, and a name
// that is the prefix of another: the install selects both files by prefix for "readme.txt",
// while the uninstall's file mask "readme.txt" names that file alone, and each file goes.
std::vector<Row> rows() {
  return {
      {u"Minimal: c:\\src\\editor.exe (desktop)", u"c:\\src\\editor.exe", u"App=editor.exe", {u"3,editor.exe,"},
       {u"editor.exe"}},
      {u"Minimal: c:\\src\\tray.exe (startup)", u"c:\\src\\tray.exe", u"Startup=tray.exe", {u"1,tray.exe,"},
       {u"tray.exe"}},
      {u"Minimal: c:\\src\\fish.scr (screensaver)", u"c:\\src\\fish.scr", u"Scr=fish.scr", {u"2,fish.scr,"},
       {u"fish.scr"}},
      {u"Minimal: c:\\src\\a,b\\x.exe (desktop)", u"c:\\src\\a,b\\x.exe", u"App=x.exe", {u"3,x.exe,"}, {u"x.exe"}},
      {u"Minimal: c:\\src\\manual.pdf,Docs\\En (copy)", u"c:\\src\\manual.pdf", u"File=manual.pdf,Docs\\En",
       {u"0,manual.pdf,docs\\en"}, {u"docs\\en\\manual.pdf"}},
      {u"Minimal: c:\\src\\readme.txt (copy)", u"c:\\src\\readme.txt", u"File=readme.txt",
       {u"0,readme.txt,", u"0,readme.txt.bak,"}, {u"readme.txt"}},
      {u"Minimal: c:\\src\\readme.txt.bak (copy)", u"c:\\src\\readme.txt.bak", u"File=readme.txt.bak",
       {u"0,readme.txt.bak,"}, {u"readme.txt.bak"}},
      // Names beyond the ANSI code page: setup.ini is then written as UTF-8 behind its mark.
      {u"Minimal: c:\\src\\Caf\u00e9.txt (copy)", u"c:\\src\\Caf\u00e9.txt", u"File=Caf\u00e9.txt",
       {u"0,Caf\u00e9.txt,"}, {u"Caf\u00e9.txt"}},
      {u"Minimal: c:\\src\\\u65e5\u672c\u8a9e.txt,\u65e5\u672c (startup)", u"c:\\src\\\u65e5\u672c\u8a9e.txt",
       u"Startup=\u65e5\u672c\u8a9e.txt,\u65e5\u672c", {u"1,\u65e5\u672c\u8a9e.txt,\u65e5\u672c"},
       {u"\u65e5\u672c\\\u65e5\u672c\u8a9e.txt"}},
      {u"Minimal: c:\\src\\party\U0001F389.txt (copy)", u"c:\\src\\party\U0001F389.txt",
       u"File=party\U0001F389.txt", {u"0,party\U0001F389.txt,"}, {u"party\U0001F389.txt"}},
  };
}

struct NoPacker : builder::deploy::Packer {
  Result<> archive(const text&, const std::vector<text>&) override { return Error{}; }
  Result<> join(const std::vector<text>&, const text&) override { return Error{}; }
};

struct Trip {
  explicit Trip(const std::string& name) : d(name) {
    d.os.exe = u"c:\\out\\";
    d.put(u"c:\\tools\\setup.exe", "MZ installer");
    createFolderLevels(d.os, u"c:\\proj");
    createFolderLevels(d.os, kFolder);  // there before: the uninstall removes file by file
  }

  builder::deploy::DeployOutcome deploy(const std::vector<Row>& table, const text& progName = u"Demo") {
    builder::Project p;
    p.company = u"Acme";
    p.progName = progName;
    p.version = u"1.0";
    p.groups = {u"Minimal"};
    for (const Row& r : table) {
      p.files.push_back(r.entry);
      if (!r.source.empty()) {
        createFolderLevels(d.os, r.source.substr(0, r.source.rfind(u'\\')));
        d.put(r.source, toUtf8(r.source));
      }
    }
    p.registry = {u"HKEY_CURRENT_USER\\Software\\Acme\\Demo\\Name= " + progName + u" (string)"};
    builder::deploy::DeployRequest req;
    req.project = p;
    req.projectPath = u"c:\\proj\\demo.qhp";
    req.deploymentFolder = u"c:\\out\\";
    req.builderFolder = u"c:\\tools\\";
    req.mode = builder::deploy::Mode::InstallationFiles;
    TextHandler th(d.os);
    builder::deploy::DeploySink sink;
    NoPacker packer;
    return builder::deploy::DeployRun(d.os, th, req, sink, packer).run();
  }

  void install() {
    w = std::make_unique<InstallerWizard>(d.os, d.ui);
    w->FormActivate({});
    w->DirectoryEdit1 = kFolder;
    w->CheckBox1.checked = true;
    while (w->pageIndex != page::Summary && !w->ended) w->Button2Click();
    w->Button2Click();
    ASSERT_EQ(w->pageIndex, page::Finished);
    ASSERT_EQ(w->Label24, u"");
  }

  InstallerWizard& uninstall(const text& entryName) {
    const text command = d.regText(RegRoot::LocalMachine, text(kUninstallKey) + entryName, u"UninstallString");
    const text tail = command.substr(command.find(u" /uninstall") + 1);
    std::vector<text> args;
    for (int i = 0; i <= CountStr(tail, u" "); ++i) args.push_back(textsep(tail, i, u" ", true));
    u = std::make_unique<InstallerWizard>(d.os, d.ui);
    u->FormActivate(args);
    EXPECT_FALSE(u->ended);
    u->Button2Click();
    return *u;
  }

  // The extraction list without the sizes.
  std::vector<text> extraction() const {
    std::vector<text> lines;
    for (const ExtractionItem& item : w->extraction) {
      const text line = item.line();
      lines.push_back(line.substr(0, line.rfind(u',')));
    }
    return lines;
  }

  Deployment d;
  std::unique_ptr<InstallerWizard> w, u;
};

TEST(EntryRoundTrip, EachEntryComesThroughDeployInstallAndUninstall) {
  Trip t("entry-round-trip");
  const std::vector<Row> table = rows();
  const builder::deploy::DeployOutcome deployed = t.deploy(table);
  ASSERT_EQ(deployed.result, builder::deploy::DeployOutcome::Result::Deployed) << toUtf8(deployed.error);

  const Result<std::vector<text>> iniRead = readTextFile(t.d.os, u"c:\\out\\setup.ini");
  ASSERT_TRUE(iniRead) << toUtf8(iniRead.error());
  const std::vector<text>& ini = *iniRead;
  EXPECT_EQ(t.d.get(u"c:\\out\\setup.ini").substr(0, 3), "\xEF\xBB\xBF");
  std::vector<text> wantIni, wantExtraction;
  for (const Row& r : table) {
    wantIni.push_back(r.iniLine);
    wantExtraction.insert(wantExtraction.end(), r.extraction.begin(), r.extraction.end());
  }
  const auto group = std::find(ini.begin(), ini.end(), u"[Minimal]");
  ASSERT_NE(group, ini.end());
  EXPECT_EQ(std::vector<text>(group + 1, ini.end()), wantIni);

  ASSERT_NO_FATAL_FAILURE(t.install());
  EXPECT_EQ(t.extraction(), wantExtraction);
  for (const Row& r : table)
    for (const text& rel : r.installed) EXPECT_TRUE(t.d.exists(kFolder + u"\\" + rel)) << toUtf8(rel);
  EXPECT_TRUE(t.d.exists(kDesktop + u"Demo.lnk"));  // the first link bears the program's name
  EXPECT_TRUE(t.d.exists(kStartup + u"tray.lnk"));
  EXPECT_TRUE(t.d.exists(kDesktop + u"x.lnk"));
  EXPECT_TRUE(t.d.exists(kStartup + u"\u65e5\u672c\u8a9e.lnk"));

  InstallerWizard& u = t.uninstall(u"Demo v1.0");
  EXPECT_EQ(u.Label35, u"");
  for (const Row& r : table)
    for (const text& rel : r.installed) EXPECT_FALSE(t.d.exists(kFolder + u"\\" + rel)) << toUtf8(rel);
  EXPECT_FALSE(t.d.os.dirExists(kFolder + u"\\docs"));
  EXPECT_FALSE(t.d.exists(kDesktop + u"x.lnk"));
  EXPECT_FALSE(t.d.exists(kStartup + u"tray.lnk"));
  EXPECT_FALSE(t.d.exists(kStartup + u"\u65e5\u672c\u8a9e.lnk"));
  EXPECT_FALSE(t.d.os.dirExists(kFolder + u"\\\u65e5\u672c"));
  EXPECT_FALSE(t.d.os.regKeyExists(RegRoot::LocalMachine, text(kUninstallKey) + u"Demo v1.0"));
}

// Without the file on disk nothing tells a "," in the path from the sub folder's: the path is
// cut there, and the check names the cut path before anything is written.
TEST(EntryRoundTrip, AMissingFileIsCutAtItsCommaAndStopsTheDeployment) {
  Trip t("entry-missing");
  const builder::deploy::DeployOutcome deployed = t.deploy({{u"Minimal: c:\\src\\gone,x\\y.exe (desktop)", u"", u"", {}, {}}});
  EXPECT_EQ(deployed.result, builder::deploy::DeployOutcome::Result::FilesMissing);
  EXPECT_EQ(deployed.missingFiles, std::vector<text>{u"c:\\src\\gone"});
  EXPECT_FALSE(t.d.exists(u"c:\\out\\setup.ini"));
}

// A name Windows cannot give a file or folder is refused with its entry, before anything is
// written, instead of reaching the installer, which would refuse it there.
TEST(EntryRoundTrip, ANameWindowsCannotTakeIsRefusedAtDeployTime) {
  for (const text& entry : {text(u"Minimal: c:\\src\\x.txt,bin\\con (copy)"), text(u"Minimal: c:\\src\\x.txt,a?b (copy)"),
                            text(u"Minimal: c:\\src\\x.txt,\\root (copy)")}) {
    SCOPED_TRACE(toUtf8(entry));
    Trip t("entry-refused");
    const builder::deploy::DeployOutcome deployed = t.deploy({{entry, u"c:\\src\\x.txt", u"", {}, {}}});
    EXPECT_EQ(deployed.result, builder::deploy::DeployOutcome::Result::Failed);
    EXPECT_NE(deployed.error.find(entry), text::npos) << toUtf8(deployed.error);
    EXPECT_FALSE(t.d.exists(u"c:\\out\\setup.qhs"));
  }
}

}  // namespace
}  // namespace qh::installer

// The install and uninstall runs built straight from their requests, without the wizard in front
// of them: what each request installs or removes, and a failure that names its step, carries the
// system's reason and leaves the machine as it was.
#include <gtest/gtest.h>

#include "deployment_fixture.h"
#include "installer/install_run.h"
#include "installer/installation_record.h"
#include "installer/uninstall_run.h"

namespace qh::installer {
namespace {

using test::Deployment;

const text kFolder = u"C:\\Apps\\Acme\\Editor";
const text kDesktopLink = u"c:\\users\\public\\desktop\\Editor.lnk";

// The payload of setup.qhs and a request for it: editor.exe and the DLLs always, the data files
// with the optional group "Data", one registry value.
struct Engines {
  explicit Engines(const std::string& name) : d(name), th(d.os) {
    d.ini({u"[Heron Installer v2.00]", u"ProgName=Editor"});
    d.put(u"c:\\deploy\\setup.ico", "icon");
    d.archive({{u"editor.exe", "e"}, {u"core.dll", "c"}, {u"data1.bin", "1"}, {u"data2.bin", "2"}});
    req.installFolder = kFolder;
    req.sourceFolder = u"c:\\deploy\\";
    groups[0] = {{FileKind::Desktop, u"editor.exe", u""}, {FileKind::Copy, u"*.dll", u""}};
    groups[1] = {{FileKind::Copy, u"data*.bin", u"data"}};
    req.groupFiles = groups;
    req.startMenuFolder = u"Editor";
    req.setupType = u"Custom";
    req.version = u"2.1";
    req.progName = u"Editor";
    req.setupHeading = u"Editor v2.1 Setup";
    req.publisher = u"Acme";
    req.registryLines = {{u"HKEY_CURRENT_USER\\Software\\Acme\\Editor", u"string", u"Colour", u"blue"}};
  }

  InstallOutcome install() {
    InstallPageState page;
    return InstallRun(d.os, th, req, page).run();
  }

  // The uninstall request the uninstaller makes of what the install left: its entry and record.
  UninstallRequest uninstallRequest(bool withRecord = true) {
    UninstallRequest u;
    u.installFolder = kFolder;
    u.folderCreated = true;
    u.groupFiles = req.groupFiles;
    u.registryLines = req.registryLines;
    u.progName = req.progName;
    u.setupHeading = req.setupHeading;
    u.startMenuFolder = req.startMenuFolder;
    if (auto record = readInstallRecord(d.os, uninstallEntryName(req.setupHeading, 6), {})) u.record = *record;
    u.recordPath = uninstallerFolder(th) + u"\\" + recordFileName(req.progName);
    if (withRecord) u.installation = readRecord(d.os, u.recordPath);
    return u;
  }

  UninstallOutcome uninstall(const UninstallRequest& u) {
    UninstallPageState page;
    return UninstallRun(d.os, th, u, page).run();
  }

  text at(const text& rel) const { return kFolder + u"\\" + rel; }
  bool entryRegistered() {
    return d.os.regKeyExists(RegRoot::LocalMachine, text(kUninstallKey) + uninstallEntryName(req.setupHeading, 6));
  }
  const RegValue* colour() { return d.reg(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Colour"); }

  Deployment d;
  TextHandler th;
  // What setup.ini would hold: the request refers to it, as it does to the configuration.
  std::array<std::vector<InstallEntry>, formats::kOptionalGroups + 1> groups;
  InstallRequest req;
};

TEST(EngineRuns, AnInstallRequestInstallsWhatItChoosesOrFailsAtItsStepAndUndoes) {
  struct Case {
    const char* name;
    std::function<void(Engines&)> arrange;
    text failedStep;                   // the step the run shows it failed at; empty: it completes
    text reasonHas;                    // a part of the message the user is shown
    std::vector<text> present, absent;  // below the installation folder, after a run that completes
  };
  const text busy = u"The process cannot access the file because it is being used by another process.";
  const std::vector<Case> cases = {
      {"the required group only", [](Engines&) {}, u"", u"", {u"editor.exe", u"core.dll"}, {u"data\\data1.bin"}},
      {"with the optional group", [](Engines& t) { t.req.groupChosen[0] = true; }, u"", u"",
       {u"editor.exe", u"core.dll", u"data\\data1.bin", u"data\\data2.bin"}, {}},
      {"a registry value the system refuses",
       [](Engines& t) { t.d.os.refuse = [](std::string_view kind, const text&) { return kind == "value"; }; },
       u"Creating Registry Keys...",
       busy + u"\r\nHKEY_CURRENT_USER\\Software\\Acme\\Editor\\Colour", {}, {}},
      {"a link that cannot be saved",
       [](Engines& t) { t.d.os.refuse = [](std::string_view kind, const text&) { return kind == "link"; }; },
       u"Creating Shortcuts...", busy + u"\r\n" + kDesktopLink, {}, {}},
      {"too little free space", [](Engines& t) { t.d.os.freeBytes = 1; }, u"Extracting 2 files...",
       u"There is not enough free space on C: to install the files", {}, {}},
      {"no payload", [](Engines& t) { t.d.os.deleteFile(u"c:\\deploy\\setup.qhs"); },
       u"Preparing...", u"The installation files cannot be read.", {}, {}},
      {"nothing selected", [](Engines& t) { t.groups[0] = {{FileKind::Copy, u"missing.txt", u""}}; },
       u"Preparing...", u"No files found for extraction", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engines t(std::string("engine-install-") + c.name);
    c.arrange(t);
    const InstallOutcome out = t.install();
    EXPECT_EQ(out.failedStep, c.failedStep);
    EXPECT_NE(out.failureMessage.find(c.reasonHas), text::npos) << toUtf8(out.failureMessage);
    if (!c.failedStep.empty()) {
      EXPECT_TRUE(out.failed);
      EXPECT_EQ(out.notUndone, std::vector<text>{});
      EXPECT_FALSE(t.d.os.dirExists(kFolder));
      EXPECT_FALSE(t.d.exists(kDesktopLink));
      EXPECT_EQ(t.colour(), nullptr);
      EXPECT_FALSE(t.entryRegistered());
      EXPECT_EQ(out.runTarget, u"Tasks");
      continue;
    }
    EXPECT_FALSE(out.failed) << toUtf8(out.failureMessage);
    EXPECT_TRUE(out.folderCreated);
    for (const text& f : c.present) EXPECT_TRUE(t.d.exists(t.at(f))) << toUtf8(f);
    for (const text& f : c.absent) EXPECT_FALSE(t.d.exists(t.at(f))) << toUtf8(f);
    EXPECT_TRUE(t.d.exists(kDesktopLink));
    EXPECT_EQ(t.d.regText(RegRoot::CurrentUser, u"Software\\Acme\\Editor", u"Colour"), u"blue");
    EXPECT_TRUE(t.entryRegistered());
    EXPECT_EQ(out.runTarget, t.at(u"editor.exe"));
  }
}

TEST(EngineRuns, AnUninstallRequestRemovesWhatTheInstallLeft) {
  struct Case {
    const char* name;
    std::function<void(Engines&)> afterInstall;
    bool withRecord;
    std::vector<text> kept;  // files changed since the installation, left in place
  };
  const std::vector<Case> cases = {
      {"by the installation's record", [](Engines&) {}, true, {}},
      {"by the configuration's lists (an installation without a record)", [](Engines&) {}, false, {}},
      {"a file changed since is kept", [](Engines& t) { t.d.put(t.at(u"core.dll"), "changed by the user"); }, true,
       {kFolder + u"\\core.dll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engines t(std::string("engine-uninstall-") + c.name);
    t.req.groupChosen[0] = true;
    ASSERT_FALSE(t.install().failed);
    c.afterInstall(t);
    const UninstallOutcome out = t.uninstall(t.uninstallRequest(c.withRecord));
    EXPECT_EQ(out.errorNote, u"");
    EXPECT_EQ(out.kept, c.kept);
    for (const char16_t* f : {u"editor.exe", u"data\\data1.bin", u"data\\data2.bin"}) EXPECT_FALSE(t.d.exists(t.at(f)));
    EXPECT_EQ(t.d.exists(t.at(u"core.dll")), !c.kept.empty());
    EXPECT_EQ(t.d.os.dirExists(kFolder), !c.kept.empty());
    EXPECT_FALSE(t.d.exists(kDesktopLink));
    EXPECT_EQ(t.colour(), nullptr);
    EXPECT_FALSE(t.entryRegistered());
  }
}

}  // namespace
}  // namespace qh::installer

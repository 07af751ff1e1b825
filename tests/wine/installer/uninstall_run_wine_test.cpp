// An install followed by its uninstall against the real system: the registry, the shell's links
// and recycle bin, and a file held open by another program. Runs in a private Wine prefix, so
// machine-wide writes are fine there.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <random>

#include "archive/zip_writer.h"
#include "installer/installer_wizard.h"
#include "installer/uninstall_registration.h"
#include "installer/uninstall_run.h"
#include "platform/win32/win32_os.h"
#include "shared/text_fields.h"
#include "shared/text_file.h"
#include "support/scripted_ui.h"
#include "support/windows_probe.h"
#include "support/test_paths.h"
#include "wine/support/e2e.h"

namespace qh::installer {
namespace {

using qh::test::e2e::ComInit;
using qh::test::e2e::DeploymentOs;
using qh::test::regString;

// RegGetValueW with RRF_RT_REG_DWORD succeeds only for a DWORD value, so a missing key, a missing
// value or a value of another type all give false.
bool regDwordExists(HKEY root, const text& key, const text& name) {
  DWORD value = 0, size = sizeof(value);
  return RegGetValueW(root, toWide(key).c_str(), toWide(name).c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) ==
         ERROR_SUCCESS;
}

// Each name is a random id appended to a fixed stem, which keeps repeated runs in one prefix from
// meeting each other's leftovers. For example, id 4821 gives the program QhRemoved4821, the key
// Software\QhUninstallTest4821 and the extension qu4821.
TEST(UninstallRunOnWindows, RemovesWhatTheInstallLeftAndNotesAFileHeldOpen) {
  ComInit com;
  qh::test::ScratchDir scratch("wine-uninstall");
  DeploymentOs os;
  qh::test::ScriptedUi ui;
  TextHandler th(os);

  std::mt19937 random(std::random_device{}());
  const text id = toText(random() % 1000000);
  const text prog = u"QhRemoved" + id;
  const text deploy = fromWide(scratch.path().wstring()) + u"\\deploy\\";
  const text root = u"C:\\QhUninstallTest" + id;
  const text folder = root + u"\\" + prog;
  const text regKey = u"Software\\QhUninstallTest" + id;
  const text ext = u"qu" + id;
  // deploy ends in a backslash because the file names below are appended to it directly.
  os.exe = deploy;

  ASSERT_TRUE(os.createDir(deploy));
  ASSERT_TRUE(os.writeFile(deploy + u"setup.exe", "MZ installer"));
  // The two registry lines put a string in a Window subkey and an integer in the key itself, and
  // that key also holds the Other value written below. my.tool.exe goes to Bin, and the extension
  // is associated with editor.exe.
  ASSERT_TRUE(writeTextFile(os, deploy + u"setup.ini",
                            {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=" + prog, u"Version=1.0",
                             u"[Registry]", u"Key=HKEY_CURRENT_USER\\" + regKey + u"\\Window,string,Colour,blue",
                             u"Key=HKEY_CURRENT_USER\\" + regKey + u",integer,Runs,5", u"[Minimal]",
                             u"App=editor.exe", u"Startup=my.tool.exe,Bin", u"File=held.dat",
                             u"Associate=." + ext + u"|editor.exe"}));
  const auto payload = scratch.path() / "payload";
  // Each payload file holds its own name as its bytes, so every file has distinct, non-empty
  // content.
  for (const char* name : {"editor.exe", "my.tool.exe", "held.dat"}) qh::test::writeBytes(payload / name, name);
  ASSERT_TRUE(zip::writeArchive(os.nativePath(deploy + u"setup.qhs"), {{payload / "editor.exe", u"editor.exe"},
                                                                      {payload / "my.tool.exe", u"my.tool.exe"},
                                                                      {payload / "held.dat", u"held.dat"}})
                  .ok());
  // Another program's value in the key the setup shares.
  ASSERT_TRUE(os.regWriteString(RegRoot::CurrentUser, regKey, u"Other", u"keep"));

  InstallerWizard w(os, ui);
  // An empty argument list starts the wizard for an install; ended stays false when it goes on to
  // its pages.
  w.FormActivate({});
  ASSERT_FALSE(w.ended);
  w.DirectoryEdit1 = folder;
  w.CheckBox1.checked = true;
  // Up to 10 Next clicks reach the Summary page, and the bound stops a page that never advances
  // from looping forever. The one click after it runs the install from Summary to Finished.
  for (int i = 0; i < 10 && w.pageIndex < page::Summary; ++i) w.Button2Click();
  w.Button2Click();
  ASSERT_EQ(w.pageIndex, page::Finished) << (ui.messages.empty() ? "" : toUtf8(ui.lastMessage().message));
  // The uninstall entry's key is the fixed uninstall path plus "QhRemoved4821 v1.0" for the
  // example id.
  const text entry = text(kUninstallKey) + prog + u" v1.0";
  // These folder paths are joined to file names with no separator added.
  const text desktop = th.GetWinFolder(u"allDesktop"), startup = th.GetWinFolder(u"allStartup");
  const text menu = th.GetWinFolder(u"allPrograms") + prog;
  // The link for my.tool.exe drops only the last extension, giving my.tool.lnk.
  ASSERT_TRUE(os.fileExists(desktop + u"my.tool.lnk"));
  ASSERT_TRUE(os.fileExists(startup + u"my.tool.lnk"));
  // The extension's default value names its file type, for example qu4821file for .qu4821.
  ASSERT_EQ(regString(HKEY_CLASSES_ROOT, u"." + ext, u""), ext + u"file");

  // Another program holds one installed file open, without letting it be deleted.
  HANDLE held = CreateFileW(toWide(folder + u"\\held.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // Sharing is FILE_SHARE_READ alone, so a delete of held.dat fails while this handle stays open.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // The uninstall entry's command line, split at blanks as Windows splits it.
  const text command = regString(HKEY_LOCAL_MACHINE, entry, u"UninstallString").value_or(u"");
  // find returns the blank before /uninstall, and +1 starts the tail at the slash. When the text
  // is absent, npos + 1 wraps to 0 and the whole command is kept.
  const text tail = command.substr(command.find(u" /uninstall") + 1);
  std::vector<text> args;
  // CountStr counts the blanks, so i runs over count + 1 fields. For example, "/uninstall C:\x"
  // has one blank and gives two arguments.
  for (int i = 0; i <= CountStr(tail, u" "); ++i) args.push_back(textsep(tail, i, u" ", true));
  InstallerWizard u(os, ui);
  u.FormActivate(args);
  ASSERT_FALSE(u.ended) << (ui.messages.empty() ? "" : toUtf8(ui.lastMessage().message));
  // From the first page of the uninstall run, a single Next click runs the removal.
  u.Button2Click();
  EXPECT_EQ(u.pageIndex, page::UnFinished);
  EXPECT_TRUE(u.Button2.enabled);
  // The held file is noted (or, where it kept the folder, the folder); the rest is gone.
  EXPECT_TRUE(CompareLeft(u.Label35, u"WARNING:" + newLine(2) + u"Setup reported an error whilst removing: "))
      << toUtf8(u.Label35);
  // The handle is closed only after the report is checked, so held.dat stayed locked throughout
  // the uninstall. Closing it here lets the cleanup below delete it.
  CloseHandle(held);
  // held.dat is left out of this list because it, or its folder, may remain.
  for (const text& gone : {folder + u"\\editor.exe", folder + u"\\bin\\my.tool.exe", folder + u"\\setup.ini",
                           desktop + prog + u".lnk", desktop + u"my.tool.lnk", startup + u"my.tool.lnk"})
    EXPECT_FALSE(os.fileExists(gone)) << toUtf8(gone);
  EXPECT_FALSE(os.dirExists(menu));
  EXPECT_FALSE(os.regKeyExists(RegRoot::CurrentUser, regKey + u"\\Window"));
  // Runs was written as an integer, so its absence is checked as a DWORD.
  EXPECT_FALSE(regDwordExists(HKEY_CURRENT_USER, regKey, u"Runs"));
  // The other program's value survives, which also keeps the shared key itself in place.
  EXPECT_EQ(regString(HKEY_CURRENT_USER, regKey, u"Other"), text(u"keep"));
  EXPECT_FALSE(os.regKeyExists(RegRoot::ClassesRoot, u"." + ext));
  EXPECT_FALSE(os.regKeyExists(RegRoot::ClassesRoot, ext + u"file"));
  EXPECT_FALSE(os.regKeyExists(RegRoot::LocalMachine, entry));

  // This removes whatever the checks above found still present. The error_code overloads keep an
  // already-missing folder from throwing.
  RegDeleteTreeW(HKEY_CURRENT_USER, toWide(regKey).c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, toWide(entry).c_str());
  std::error_code ec;
  std::filesystem::remove_all(os.nativePath(root), ec);
  std::filesystem::remove_all(os.nativePath(menu), ec);
}

// A deployment of a small program with a value in a key another program shares, installed and
// removed through the wizard against the real registry and file system.
struct RealDeployment {
  // The constructor uses EXPECT rather than ASSERT because a constructor cannot return out of the
  // test. The mask File=*.dat installs every .dat file in the archive.
  explicit RealDeployment(const char* name) : scratch(name), th(os) {
    std::mt19937 random(std::random_device{}());
    id = toText(random() % 1000000);
    prog = u"QhRecord" + id;
    deploy = fromWide(scratch.path().wstring()) + u"\\deploy\\";
    root = u"C:\\QhRecordTest" + id;
    regKey = u"Software\\QhRecordTest" + id;
    os.exe = deploy;
    EXPECT_TRUE(os.createDir(deploy));
    EXPECT_TRUE(os.writeFile(deploy + u"setup.exe", "MZ installer"));
    EXPECT_TRUE(writeTextFile(os, deploy + u"setup.ini",
                              {u"[Heron Installer v2.00]", u"ProgName=" + prog, u"Version=1.0", u"[Registry]",
                               u"Key=HKEY_CURRENT_USER\\" + regKey + u",string,Shared,OURS", u"[Minimal]",
                               u"App=editor.exe", u"File=*.dat"}));
    const auto payload = scratch.path() / "payload";
    for (const char* file : {"editor.exe", "data.dat"}) qh::test::writeBytes(payload / file, file);
    EXPECT_TRUE(zip::writeArchive(os.nativePath(deploy + u"setup.qhs"),
                                  {{payload / "editor.exe", u"editor.exe"}, {payload / "data.dat", u"data.dat"}})
                    .ok());
  }
  // The destructor cleans up after every test that builds a RealDeployment, whether its checks
  // passed or failed.
  ~RealDeployment() {
    RegDeleteTreeW(HKEY_CURRENT_USER, toWide(regKey).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, toWide(entry()).c_str());
    std::error_code ec;
    std::filesystem::remove_all(os.nativePath(root), ec);
    std::filesystem::remove_all(os.nativePath(th.GetWinFolder(u"allPrograms") + prog), ec);
  }
  text entry() const { return text(kUninstallKey) + prog + u" v1.0"; }

  // Install clicks Next up to 20 times and stops early at Finished or when the wizard ends.
  // Success needs both the Finished page and no installFailed.
  bool install(const text& folder) {
    InstallerWizard w(os, ui);
    w.FormActivate({});
    w.DirectoryEdit1 = folder;
    w.CheckBox1.checked = true;
    for (int i = 0; i < 20 && w.pageIndex != page::Finished && !w.ended; ++i) w.Button2Click();
    return w.pageIndex == page::Finished && !w.installFailed;
  }
  // By the entry's command line, as Windows' program removal starts it.
  text uninstall() {
    // The command line is split the same way as in the first test.
    const text command = regString(HKEY_LOCAL_MACHINE, entry(), u"UninstallString").value_or(u"");
    const text tail = command.substr(command.find(u" /uninstall") + 1);
    std::vector<text> args;
    for (int i = 0; i <= CountStr(tail, u" "); ++i) args.push_back(textsep(tail, i, u" ", true));
    InstallerWizard u(os, ui);
    u.FormActivate(args);
    EXPECT_FALSE(u.ended);
    u.Button2Click();
    EXPECT_EQ(u.pageIndex, page::UnFinished);
    // Label35 is empty when the removal reported nothing.
    return u.Label35;
  }

  // th is declared after os, so th(os) in the constructor receives an already constructed os.
  // Moving these members would pass it an unconstructed one.
  ComInit com;
  qh::test::ScratchDir scratch;
  DeploymentOs os;
  qh::test::ScriptedUi ui;
  TextHandler th;
  text id, prog, deploy, root, regKey;
};

TEST(UninstallByRecordOnWindows, AnExistingFolderKeepsTheUsersFilesAndTheReplacedValueComesBack) {
  RealDeployment d("wine-record-existing");
  const text folder = d.root + u"\\Shared";
  ASSERT_TRUE(d.os.createDir(d.root) && d.os.createDir(folder));
  ASSERT_TRUE(d.os.writeFile(folder + u"\\mydata.dat", "the user's"));  // matches the mask, never placed
  ASSERT_TRUE(d.os.writeFile(folder + u"\\notes.txt", "the user's"));
  // The install replaces this value with OURS, and the uninstall has to put this text back.
  ASSERT_TRUE(d.os.regWriteString(RegRoot::CurrentUser, d.regKey, u"Shared", u"OTHER PROGRAM VALUE"));
  ASSERT_TRUE(d.os.regWriteString(RegRoot::CurrentUser, d.regKey, u"Foreign", u"keep"));
  ASSERT_TRUE(d.install(folder)) << (d.ui.messages.empty() ? "" : toUtf8(d.ui.lastMessage().message));
  ASSERT_EQ(regString(HKEY_CURRENT_USER, d.regKey, u"Shared"), text(u"OURS"));

  // An empty report means the removal noted no error.
  EXPECT_EQ(d.uninstall(), u"");
  EXPECT_FALSE(d.os.fileExists(folder + u"\\editor.exe"));
  EXPECT_FALSE(d.os.fileExists(folder + u"\\data.dat"));
  EXPECT_FALSE(d.os.fileExists(folder + u"\\setup.ini"));
  // mydata.dat matches *.dat but was not placed by the install, so the uninstall leaves its
  // content as it was.
  const Result<std::string> kept = d.os.readFile(folder + u"\\mydata.dat");
  EXPECT_TRUE(kept && *kept == "the user's");
  EXPECT_TRUE(d.os.fileExists(folder + u"\\notes.txt"));
  EXPECT_EQ(regString(HKEY_CURRENT_USER, d.regKey, u"Shared"), text(u"OTHER PROGRAM VALUE"));
  EXPECT_EQ(regString(HKEY_CURRENT_USER, d.regKey, u"Foreign"), text(u"keep"));
  EXPECT_FALSE(d.os.regKeyExists(RegRoot::LocalMachine, d.entry()));
}

TEST(UninstallByRecordOnWindows, InstallingIntoAThenBLeavesOneInstallationInB) {
  RealDeployment d("wine-record-move");
  const text a = d.root + u"\\A", b = d.root + u"\\B";
  ASSERT_TRUE(d.install(a)) << (d.ui.messages.empty() ? "" : toUtf8(d.ui.lastMessage().message));
  ASSERT_TRUE(d.install(b)) << (d.ui.messages.empty() ? "" : toUtf8(d.ui.lastMessage().message));
  // Installing again into B removes the earlier installation in A.
  EXPECT_FALSE(d.os.dirExists(a));
  EXPECT_TRUE(d.os.fileExists(b + u"\\editor.exe"));
  // The recorded uninstall command names B as the installation folder.
  EXPECT_EQ(uninstallFolderOf(regString(HKEY_LOCAL_MACHINE, d.entry(), u"UninstallString").value_or(u"")), b);
  int entries = 0;
  // Comparing the optional DisplayName with prog gives a bool, added as 0 or 1, so entries counts
  // the entries for this program.
  for (const text& name : d.os.regSubKeys(RegRoot::LocalMachine, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"))
    entries += regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + name, u"DisplayName") == d.prog;
  EXPECT_EQ(entries, 1);

  EXPECT_EQ(d.uninstall(), u"");
  // With A already gone and B removed by the uninstall, nothing is left in root.
  EXPECT_FALSE(d.os.dirExists(d.root));
  EXPECT_FALSE(d.os.dirExists(d.th.GetWinFolder(u"allPrograms") + d.prog));
  EXPECT_FALSE(d.os.regKeyExists(RegRoot::CurrentUser, d.regKey));
  EXPECT_FALSE(d.os.regKeyExists(RegRoot::LocalMachine, d.entry()));
}

}  // namespace
}  // namespace qh::installer

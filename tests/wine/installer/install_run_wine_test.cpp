// The install run against the real system: registry values read back with the registry API,
// .lnk files resolved through the shell link object, the hidden uninstaller folder and the
// uninstall entry. Runs in a private Wine prefix, so machine-wide writes are fine there.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <random>

#include "archive/zip_writer.h"
#include "installer/installer_wizard.h"
#include "installer/uninstall_registration.h"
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
using qh::test::regDword;

// The target a .lnk file points at, through the shell's own link object.
std::optional<text> linkTarget(const text& linkPath) {
  std::optional<text> result;
  IShellLinkW* link = nullptr;
  // CoCreateInstance needs COM started on this thread, which is why each test here first builds a
  // ComInit.
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return result;
  IPersistFile* file = nullptr;
  // The .lnk file is read through the link's IPersistFile interface, since IShellLinkW itself has
  // no Load; the path is asked of the link only after that load succeeded.
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t path[MAX_PATH] = {};
    // SLGP_RAWPATH asks for the path as stored in the link, without expanding environment strings
    // in it.
    if (SUCCEEDED(file->Load(toWide(linkPath).c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
      result = fromWide(path);
    // Released only on the branch where QueryInterface handed it out; the link itself is released
    // on every path past its creation.
    file->Release();
  }
  link->Release();
  return result;
}

// Makes two spellings of one path comparable: GetFullPathNameW turns it into a full path, then
// asciiLower removes case differences; when the call fails (n is 0) the input is just lowered.
text lowerNormal(const text& path) {
  wchar_t full[MAX_PATH];
  const DWORD n = GetFullPathNameW(toWide(path).c_str(), MAX_PATH, full, nullptr);
  return asciiLower(n ? fromWide(full) : path);
}

TEST(InstallRunOnWindows, LeavesRealRegistryValuesLinksAndAnUninstallEntry) {
  ComInit com;
  qh::test::ScratchDir scratch("wine-install");
  DeploymentOs os;
  qh::test::ScriptedUi ui;
  TextHandler th(os);

  // A random id keeps every name of this run apart from what earlier runs left in the prefix, e.g.
  // id 4821 gives QhEditor4821 installed in C:\QhInstallerTest4821\Acme\QhEditor4821.
  std::mt19937 random(std::random_device{}());
  const text id = toText(random() % 1000000);
  const text prog = u"QhEditor" + id;
  const text deploy = fromWide(scratch.path().wstring()) + u"\\deploy\\";
  const text folder = u"C:\\QhInstallerTest" + id + u"\\Acme\\" + prog;
  const text regKey = u"Software\\QhInstallerTest" + id;
  // Points os.exe at the deployment folder; setup.exe, setup.ico, setup.ini and setup.qhs are
  // written there next.
  os.exe = deploy;

  ASSERT_TRUE(os.createDir(deploy));
  ASSERT_TRUE(os.writeFile(deploy + u"setup.exe", "MZ installer"));
  ASSERT_TRUE(os.writeFile(deploy + u"setup.ico", "icon"));
  // Three registry values, one of each type, and a Minimal group that installs editor.exe, puts
  // helper.exe in a Bin sub folder as a startup program and associates the extension .qh<id> with
  // editor.exe; the checks below follow these lines one by one.
  ASSERT_TRUE(writeTextFile(os, deploy + u"setup.ini",
                            {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=" + prog, u"Version=1.0", u"",
                             u"[Registry]", u"Key=HKEY_CURRENT_USER\\" + regKey + u",string,Colour,blue",
                             u"Key=HKEY_CURRENT_USER\\" + regKey + u",integer,Runs,5",
                             u"Key=HKEY_CURRENT_USER\\" + regKey + u",bool,On,true", u"", u"[Minimal]",
                             u"App=editor.exe", u"Startup=helper.exe,Bin", u"Associate=.qh" + id + u"|editor.exe"}));
  const auto payload = scratch.path() / "payload";
  qh::test::writeBytes(payload / "editor.exe", "editor");
  qh::test::writeBytes(payload / "helper.exe", "helper");
  // The payload the wizard unpacks, as a ZIP named setup.qhs.
  ASSERT_TRUE(zip::writeArchive(os.nativePath(deploy + u"setup.qhs"),
                                {{payload / "editor.exe", u"editor.exe"}, {payload / "helper.exe", u"helper.exe"}})
                  .ok());

  InstallerWizard w(os, ui);
  // After start-up the wizard must not have ended, which would mean it gave up on the deployment
  // folder.
  w.FormActivate({});
  ASSERT_FALSE(w.ended);
  w.DirectoryEdit1 = folder;
  w.CheckBox1.checked = true;
  // At most ten Next clicks, so a page that refuses to move on ends the test at the next ASSERT
  // instead of looping forever.
  for (int i = 0; i < 10 && w.pageIndex < page::Summary; ++i) w.Button2Click();
  ASSERT_EQ(w.pageIndex, page::Summary);
  // Next on the Summary page runs the installation itself.
  w.Button2Click();
  // When the run stops short of Finished, the last message the wizard showed is printed to say
  // why.
  ASSERT_EQ(w.pageIndex, page::Finished) << (ui.messages.empty() ? "" : toUtf8(ui.lastMessage().message));
  // An empty Label24 on the Finished page means the run reported no problem.
  EXPECT_EQ(w.Label24, u"");
  // The target folder did not exist before, so the wizard made it; the uninstall string below
  // records that as the 1 in "/uninstall: 1,".
  EXPECT_TRUE(w.folderCreated);

  const text editor = folder + u"\\editor.exe", helper = folder + u"\\bin\\helper.exe";
  EXPECT_TRUE(os.fileExists(editor));
  EXPECT_TRUE(os.fileExists(helper));
  EXPECT_TRUE(os.fileExists(folder + u"\\setup.ini"));

  EXPECT_EQ(regString(HKEY_CURRENT_USER, regKey, u"Colour"), text(u"blue"));
  EXPECT_EQ(regDword(HKEY_CURRENT_USER, regKey, u"Runs"), DWORD(5));
  EXPECT_EQ(regDword(HKEY_CURRENT_USER, regKey, u"On"), DWORD(1));
  const text ext = u"qh" + id;
  EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u"." + ext, u""), ext + u"file");
  // The open command quotes the installed editor and passes the document as "%1".
  EXPECT_EQ(regString(HKEY_CLASSES_ROOT, ext + u"file\\shell\\open\\command", u""), u"\"" + editor + u"\" \"%1\"");

  // The uninstall entry is named after the program and its version, here "QhEditor<id> v1.0".
  const text entry = text(kUninstallKey) + prog + u" v1.0";
  const text windows = th.GetWinFolder(u"windows");
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry, u"DisplayName"), prog);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry, u"UninstallString"),
            windows + u"\\$qhUninstallV2$\\setup.exe /uninstall: 1," + folder);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry, u"DisplayIcon"), folder + u"\\setup.ico");
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry, u"Publisher"), text(u"Acme"));

  // The uninstaller's copy of setup.exe lives in a hidden folder under the Windows folder.
  const DWORD attributes = GetFileAttributesW(toWide(windows + u"$qhUninstallV2$").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(os.fileExists(windows + u"$qhUninstallV2$\\setup.exe"));

  const text desktopLink = th.GetWinFolder(u"allDesktop") + prog + u".lnk";
  const text programsLink = th.GetWinFolder(u"allPrograms") + prog + u"\\" + prog + u".lnk";
  const text startupLink = th.GetWinFolder(u"allStartup") + u"helper.lnk";
  // Links are compared after lowerNormal, so a target that comes back with other case or another
  // spelling of the same path still matches.
  EXPECT_EQ(lowerNormal(linkTarget(desktopLink).value_or(u"<none>")), lowerNormal(editor));
  EXPECT_EQ(lowerNormal(linkTarget(programsLink).value_or(u"<none>")), lowerNormal(editor));
  EXPECT_EQ(lowerNormal(linkTarget(startupLink).value_or(u"<none>")), lowerNormal(helper));

  // Leave the prefix as it was, as far as this run is concerned.
  RegDeleteTreeW(HKEY_CURRENT_USER, toWide(regKey).c_str());
  // The association is two keys: the extension and the <ext>file key its default value names.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, toWide(u"." + ext).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, toWide(ext + u"file").c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, toWide(entry).c_str());
  // helper.lnk on the desktop and in the program's menu folder are deleted as well, in case the
  // installer made them there too.
  for (const text& l : {desktopLink, startupLink, programsLink, th.GetWinFolder(u"allDesktop") + u"helper.lnk",
                        th.GetWinFolder(u"allPrograms") + prog + u"\\helper.lnk"})
    DeleteFileW(toWide(l).c_str());
  // RemoveDirectoryW takes only an empty folder, so the menu folder goes after the links inside
  // it.
  RemoveDirectoryW(toWide(th.GetWinFolder(u"allPrograms") + prog).c_str());
  std::error_code ec;
  // With an error_code, remove_all reports failure there instead of throwing, so cleanup cannot
  // fail the test.
  std::filesystem::remove_all(os.nativePath(u"C:\\QhInstallerTest" + id), ec);
}


// ---- the run as a transaction ------------------------------------------------------------------

// A deployment folder of program `prog` (version `version`) with editor.exe and bin\helper.exe,
// and a wizard in front of it walked to the Summary page.
struct Deployment {
  // The registry lines are spliced into the [Registry] section, so each test chooses its own
  // values, or none.
  Deployment(const std::string& name, const text& prog, const text& version, const std::vector<text>& registry)
      : scratch(name) {
    deploy = fromWide(scratch.path().wstring()) + u"\\deploy\\";
    os.exe = deploy;
    os.createDir(deploy);
    os.writeFile(deploy + u"setup.exe", "MZ installer");
    os.writeFile(deploy + u"setup.ico", "icon");
    std::vector<text> ini = {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=" + prog, u"Version=" + version,
                             u"", u"[Registry]"};
    ini.insert(ini.end(), registry.begin(), registry.end());
    for (const char16_t* line : {u"", u"[Minimal]", u"App=editor.exe", u"Startup=helper.exe,Bin"}) ini.push_back(line);
    writeTextFile(os, deploy + u"setup.ini", ini);
    const auto payload = scratch.path() / "payload";
    // The payload's contents carry the version, which lets a test tell by its bytes which
    // version's editor.exe ended up installed, e.g. "editor 2.0".
    qh::test::writeBytes(payload / "editor.exe", "editor " + toUtf8(version));
    qh::test::writeBytes(payload / "helper.exe", "helper " + toUtf8(version));
    // The ZIP is checked with EXPECT, since this runs in a constructor rather than in a test body.
    EXPECT_TRUE(zip::writeArchive(os.nativePath(deploy + u"setup.qhs"),
                                  {{payload / "editor.exe", u"editor.exe"}, {payload / "helper.exe", u"helper.exe"}})
                    .ok());
  }

  // Start-up; the Location page's proposal is kept in `proposed`, then `folder` is typed there.
  InstallerWizard& start(const text& folder) {
    w.FormActivate({});
    // The folder the Location page proposed is kept before `folder` is typed over it.
    proposed = w.DirectoryEdit1;
    w.DirectoryEdit1 = folder;
    w.CheckBox1.checked = true;
    for (int i = 0; i < 10 && w.pageIndex < page::Summary; ++i) w.Button2Click();
    return w;
  }

  qh::test::ScratchDir scratch;
  DeploymentOs os;
  qh::test::ScriptedUi ui;
  // Declared after os and ui because it is built holding them; members are built in declaration
  // order.
  InstallerWizard w{os, ui};
  text deploy, proposed;
};

// A missing file reads as "<missing>", so a comparison fails with readable output instead of
// stopping.
std::string fileText(Os& os, const text& path) {
  const Result<std::string> bytes = os.readFile(path);
  return bytes ? *bytes : "<missing>";
}

// Each test draws its own id, so program name, folders and registry key never meet those of
// another test or run.
struct Names {
  Names() {
    std::mt19937 random(std::random_device{}());
    id = toText(random() % 1000000);
    prog = u"QhTx" + id;
    root = u"C:\\QhTxTest" + id;
    folder = root + u"\\" + prog;
    regKey = u"Software\\QhTxTest" + id;
  }
  // What an installation of version 2.0 left outside the scratch folder: its uninstall entry,
  // its links and its folders.
  void removeInstallation(Win32Os& os) const {
    TextHandler th(os);
    // Only the "v2.0" entry is removed: every test that calls this ends with version 2.0
    // installed.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, toWide(text(kUninstallKey) + prog + u" v2.0").c_str());
    for (const text& l : {th.GetWinFolder(u"allDesktop") + prog + u".lnk", th.GetWinFolder(u"allDesktop") + u"helper.lnk",
                          th.GetWinFolder(u"allStartup") + u"helper.lnk"})
      DeleteFileW(toWide(l).c_str());
    std::error_code ec;
    std::filesystem::remove_all(os.nativePath(th.GetWinFolder(u"allPrograms") + prog), ec);
    std::filesystem::remove_all(os.nativePath(root), ec);
  }
  text id, prog, root, folder, regKey;
};

// An earlier editor.exe, a value of "red" and a folder where the desktop link must go make the
// last step fail after everything else was written, and every earlier change must be rolled back.
TEST(InstallTransactionOnWindows, AFailureMidwayIsUndoneCompletely) {
  ComInit com;
  Names n;
  Deployment d("wine-tx-undo", n.prog, u"2.0",
               {u"Key=HKEY_CURRENT_USER\\" + n.regKey + u",string,Colour,blue",
                u"Key=HKEY_CURRENT_USER\\" + n.regKey + u"\\New,integer,Runs,5"});
  TextHandler th(d.os);
  // An earlier version, a value the setup changes, and where the desktop link is to go a folder
  // of that name: the link is the last change of the run, everything else is done by then.
  ASSERT_TRUE(createFolderLevels(d.os, n.folder));
  ASSERT_TRUE(d.os.writeFile(n.folder + u"\\editor.exe", "editor 1.0"));
  ASSERT_TRUE(d.os.regWriteString(RegRoot::CurrentUser, n.regKey, u"Colour", u"red"));
  const text blocker = th.GetWinFolder(u"allDesktop") + n.prog + u".lnk";
  // A folder with the link's exact name keeps the link file from being created.
  ASSERT_TRUE(d.os.createDir(blocker));

  d.start(n.folder);
  ASSERT_EQ(d.w.pageIndex, page::Summary);
  d.w.Button2Click();

  EXPECT_TRUE(d.w.installFailed);
  EXPECT_EQ(d.w.pageIndex, page::Finished);
  ASSERT_FALSE(d.ui.messages.empty());
  // The failure message says the changes were undone.
  EXPECT_NE(d.ui.lastMessage().message.find(u"undone"), text::npos);
  EXPECT_EQ(fileText(d.os, n.folder + u"\\editor.exe"), "editor 1.0");
  EXPECT_FALSE(d.os.dirExists(n.folder + u"\\bin"));
  EXPECT_FALSE(d.os.fileExists(n.folder + u"\\setup.ini"));
  // The only entry left in the program folder is the old editor.exe.
  EXPECT_EQ(d.os.listDir(n.folder, u"*").size(), 1u);
  // The overwritten value is back to "red" and the sub key the run created is gone.
  EXPECT_EQ(regString(HKEY_CURRENT_USER, n.regKey, u"Colour"), text(u"red"));
  EXPECT_FALSE(d.os.regKeyExists(RegRoot::CurrentUser, n.regKey + u"\\New"));
  EXPECT_FALSE(d.os.regKeyExists(RegRoot::LocalMachine, text(kUninstallKey) + n.prog + u" v2.0"));
  EXPECT_FALSE(d.os.dirExists(th.GetWinFolder(u"allPrograms") + n.prog));
  EXPECT_FALSE(d.os.fileExists(th.GetWinFolder(u"allStartup") + u"helper.lnk"));

  // The blocking folder and the test's key are cleaned up here; nothing else should be left.
  RemoveDirectoryW(toWide(blocker).c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, toWide(n.regKey).c_str());
  std::error_code ec;
  std::filesystem::remove_all(d.os.nativePath(n.root), ec);
}

// A Ui whose person closes the program holding a file before answering the question about it.
struct ClosingUi : qh::test::ScriptedUi {
  // A handle that holds a file open, closed the moment the retry question is asked.
  HANDLE held = INVALID_HANDLE_VALUE;
  MsgResult messageBox(const text& message, const text& caption, MsgIcon icon, MsgButtons buttons) override {
    const MsgResult answer = ScriptedUi::messageBox(message, caption, icon, buttons);
    // Questions other than retry-or-cancel keep the scripted answer.
    if (buttons != MsgButtons::RetryCancel) return answer;
    // The handle is closed before Retry is returned, so the retried step finds the file free.
    CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    return MsgResult::Retry;
  }
};

TEST(InstallTransactionOnWindows, AHeldFileAsksRetryOrCancelAndRetrySucceedsOnceReleased) {
  ComInit com;
  Names n;
  Deployment d("wine-tx-held", n.prog, u"2.0", {});
  ASSERT_TRUE(createFolderLevels(d.os, n.folder));
  const text editor = n.folder + u"\\editor.exe";
  ASSERT_TRUE(d.os.writeFile(editor, "editor 1.0"));
  ClosingUi ui;
  // Open as a running program holds its files: others may read it, nobody may move or delete it.
  ui.held = CreateFileW(toWide(editor).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(ui.held, INVALID_HANDLE_VALUE);
  InstallerWizard w(d.os, ui);
  w.FormActivate({});
  w.DirectoryEdit1 = n.folder;
  w.CheckBox1.checked = true;
  for (int i = 0; i < 10 && w.pageIndex < page::Summary; ++i) w.Button2Click();
  // The click on the Summary page runs the installation that runs into the held file.
  w.Button2Click();

  ASSERT_FALSE(ui.messages.empty());
  // The held file must bring up the retry-or-cancel question first, naming the file that cannot be
  // replaced.
  EXPECT_EQ(ui.messages[0].buttons, MsgButtons::RetryCancel);
  EXPECT_NE(ui.messages[0].message.find(u"\"" + editor + u"\" cannot be replaced"), text::npos)
      << toUtf8(ui.messages[0].message);
  EXPECT_FALSE(w.installFailed) << toUtf8(ui.lastMessage().message);
  EXPECT_EQ(fileText(d.os, editor), "editor 2.0");
  // No file matching *.qhold* is left in the program folder after the retried replacement.
  EXPECT_TRUE(d.os.listDir(n.folder, u"*.qhold*").empty());

  // The handle is still open here when the question never came.
  if (ui.held != INVALID_HANDLE_VALUE) CloseHandle(ui.held);
  n.removeInstallation(d.os);
}

TEST(InstallTransactionOnWindows, AnUpgradeGoesWhereTheProgramIsAndLeavesOneEntry) {
  ComInit com;
  Names n;
  Deployment first("wine-tx-v1", n.prog, u"1.0", {});
  // Version 1.0 is installed in n.folder first, which makes that folder.
  first.start(n.folder).Button2Click();
  ASSERT_FALSE(first.w.installFailed) << toUtf8(first.ui.lastMessage().message);

  Deployment second("wine-tx-v2", n.prog, u"2.0", {});
  second.w.FormActivate({});
  // The second setup proposes the folder where the program already is, not a default of its own.
  EXPECT_EQ(second.w.DirectoryEdit1, n.folder);
  second.w.CheckBox1.checked = true;
  for (int i = 0; i < 10 && second.w.pageIndex < page::Summary; ++i) second.w.Button2Click();
  second.w.Button2Click();
  ASSERT_FALSE(second.w.installFailed) << toUtf8(second.ui.lastMessage().message);

  EXPECT_EQ(fileText(second.os, n.folder + u"\\editor.exe"), "editor 2.0");
  int entries = 0;
  // kUninstallKey is joined directly to sub key names, so it ends in a separator; pop_back drops
  // it to name the key itself.
  text parent = kUninstallKey;
  parent.pop_back();
  for (const text& name : second.os.regSubKeys(RegRoot::LocalMachine, parent))
    if (regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + name, u"DisplayName") == n.prog) ++entries;
  // Exactly one entry carries the program's name, so the v1.0 entry did not survive beside v2.0.
  EXPECT_EQ(entries, 1);
  EXPECT_TRUE(second.os.regKeyExists(RegRoot::LocalMachine, text(kUninstallKey) + n.prog + u" v2.0"));
  // The first install made the folder, so removing the program still takes it.
  EXPECT_NE(regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + n.prog + u" v2.0", u"UninstallString")
                .value_or(u"")
                .find(u"/uninstall: 1,"),
            text::npos);

  n.removeInstallation(second.os);
}


// Run by installer_small_drive_tests, which maps a tmpfs of 1 MB as the drive it names.
TEST(InstallTransactionOnWindows, TooLittleFreeSpaceWritesNothing) {
  wchar_t drive[8] = {};
  // QH_SMALL_DRIVE holds the drive name, e.g. "Q:"; without it the test is skipped.
  if (GetEnvironmentVariableW(L"QH_SMALL_DRIVE", drive, 8) == 0) GTEST_SKIP() << "no small drive mapped";
  ComInit com;
  Names n;
  Deployment d("wine-tx-space", n.prog, u"2.0", {});
  const auto payload = d.scratch.path() / "payload";
  // setup.qhs is rewritten with a 3 MB editor.exe, replacing the one the Deployment made.
  qh::test::writeBytes(payload / "editor.exe", std::string(3 * 1048576, 'e'));  // 3 MB on a 1 MB drive
  ASSERT_TRUE(zip::writeArchive(d.os.nativePath(d.deploy + u"setup.qhs"),
                                {{payload / "editor.exe", u"editor.exe"}, {payload / "helper.exe", u"helper.exe"}})
                  .ok());
  const text root = fromWide(drive) + u"\\";
  d.start(root + u"Acme\\" + n.prog).Button2Click();

  EXPECT_TRUE(d.w.installFailed);
  ASSERT_FALSE(d.ui.messages.empty());
  const text message = d.ui.lastMessage().message;
  // 3 × 1048576 bytes of editor plus the helper's few bytes come to just over 3.0 MB, which rounds
  // up to 3.1 MB in the message.
  EXPECT_NE(message.find(u"There is not enough free space on " + fromWide(drive) + u" to install the files: they need "
                         u"3.1 MB, and the drive has "),  // 3 MB and a few bytes, rounded up
            text::npos)
      << toUtf8(message);
  // The drive root stays empty: the check refuses before even the program folder is made.
  EXPECT_TRUE(d.os.listDir(root, u"*").empty());
  TextHandler th(d.os);
  EXPECT_FALSE(d.os.dirExists(th.GetWinFolder(u"allPrograms") + n.prog));
  EXPECT_FALSE(d.os.regKeyExists(RegRoot::LocalMachine, text(kUninstallKey) + n.prog + u" v2.0"));
}

}  // namespace
}  // namespace qh::installer

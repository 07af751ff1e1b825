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
#include "support/test_paths.h"

namespace qh::installer {
namespace {

class DeploymentOs : public Win32Os {
 public:
  text exe;
  text exeFolder() override { return exe; }
};

std::optional<text> regString(HKEY root, const text& key, const text& name) {
  wchar_t buffer[1024];
  DWORD size = sizeof(buffer);
  if (RegGetValueW(root, toWide(key).c_str(), name.empty() ? nullptr : toWide(name).c_str(), RRF_RT_REG_SZ, nullptr,
                   buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return fromWide(buffer);
}

std::optional<DWORD> regDword(HKEY root, const text& key, const text& name) {
  DWORD value = 0, size = sizeof(value);
  if (RegGetValueW(root, toWide(key).c_str(), toWide(name).c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The target a .lnk file points at, through the shell's own link object.
std::optional<text> linkTarget(const text& linkPath) {
  std::optional<text> result;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return result;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(file->Load(toWide(linkPath).c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
      result = fromWide(path);
    file->Release();
  }
  link->Release();
  return result;
}

text lowerNormal(const text& path) {
  wchar_t full[MAX_PATH];
  const DWORD n = GetFullPathNameW(toWide(path).c_str(), MAX_PATH, full, nullptr);
  return asciiLower(n ? fromWide(full) : path);
}

struct ComInit {
  ComInit() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComInit() { CoUninitialize(); }
};

TEST(InstallRunOnWindows, LeavesRealRegistryValuesLinksAndAnUninstallEntry) {
  ComInit com;
  qh::test::ScratchDir scratch("wine-install");
  DeploymentOs os;
  qh::test::ScriptedUi ui;
  TextHandler th(os);

  std::mt19937 random(std::random_device{}());
  const text id = toText(random() % 1000000);
  const text prog = u"QhEditor" + id;
  const text deploy = fromWide(scratch.path().wstring()) + u"\\deploy\\";
  const text folder = u"C:\\QhInstallerTest" + id + u"\\Acme\\" + prog;
  const text regKey = u"Software\\QhInstallerTest" + id;
  os.exe = deploy;

  ASSERT_TRUE(os.createDir(deploy));
  ASSERT_TRUE(os.writeFile(deploy + u"setup.exe", "MZ installer"));
  ASSERT_TRUE(os.writeFile(deploy + u"setup.ico", "icon"));
  ASSERT_TRUE(writeTextFile(os, deploy + u"setup.ini",
                            {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=" + prog, u"Version=1.0", u"",
                             u"[Registry]", u"Key=HKEY_CURRENT_USER\\" + regKey + u",string,Colour,blue",
                             u"Key=HKEY_CURRENT_USER\\" + regKey + u",integer,Runs,5",
                             u"Key=HKEY_CURRENT_USER\\" + regKey + u",bool,On,true", u"", u"[Minimal]",
                             u"App=editor.exe", u"Startup=helper.exe,Bin", u"Associate=.qh" + id + u"|editor.exe"}));
  const auto payload = scratch.path() / "payload";
  qh::test::writeBytes(payload / "editor.exe", "editor");
  qh::test::writeBytes(payload / "helper.exe", "helper");
  ASSERT_TRUE(zip::writeArchive(os.nativePath(deploy + u"setup.qhs"),
                                {{payload / "editor.exe", u"editor.exe"}, {payload / "helper.exe", u"helper.exe"}})
                  .ok);

  InstallerWizard w(os, ui);
  w.FormActivate({});
  ASSERT_FALSE(w.ended);
  w.DirectoryEdit1 = folder;
  w.CheckBox1.checked = true;
  for (int i = 0; i < 10 && w.pageIndex < page::Summary; ++i) w.Button2Click();
  ASSERT_EQ(w.pageIndex, page::Summary);
  w.Button2Click();
  ASSERT_EQ(w.pageIndex, page::Finished) << (ui.messages.empty() ? "" : toUtf8(ui.lastMessage().message));
  EXPECT_EQ(w.Label24, u"");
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
  EXPECT_EQ(regString(HKEY_CLASSES_ROOT, ext + u"file\\shell\\open\\command", u""), u"\"" + editor + u"\" \"%1\"");

  const text entry = text(kUninstallKey) + prog + u" v1.0";
  const text windows = th.GetWinFolder(u"windows");
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry, u"DisplayName"), prog);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry, u"UninstallString"),
            windows + u"\\$qhUninstallV2$\\setup.exe /uninstall: 1," + folder);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry, u"DisplayIcon"), folder + u"\\setup.ico");
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry, u"Publisher"), text(u"Acme"));

  const DWORD attributes = GetFileAttributesW(toWide(windows + u"$qhUninstallV2$").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(os.fileExists(windows + u"$qhUninstallV2$\\setup.exe"));

  const text desktopLink = th.GetWinFolder(u"allDesktop") + prog + u".lnk";
  const text programsLink = th.GetWinFolder(u"allPrograms") + prog + u"\\" + prog + u".lnk";
  const text startupLink = th.GetWinFolder(u"allStartup") + u"helper.lnk";
  EXPECT_EQ(lowerNormal(linkTarget(desktopLink).value_or(u"<none>")), lowerNormal(editor));
  EXPECT_EQ(lowerNormal(linkTarget(programsLink).value_or(u"<none>")), lowerNormal(editor));
  EXPECT_EQ(lowerNormal(linkTarget(startupLink).value_or(u"<none>")), lowerNormal(helper));

  // Leave the prefix as it was, as far as this run is concerned.
  RegDeleteTreeW(HKEY_CURRENT_USER, toWide(regKey).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, toWide(u"." + ext).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, toWide(ext + u"file").c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, toWide(entry).c_str());
  for (const text& l : {desktopLink, startupLink, programsLink, th.GetWinFolder(u"allDesktop") + u"helper.lnk",
                        th.GetWinFolder(u"allPrograms") + prog + u"\\helper.lnk"})
    DeleteFileW(toWide(l).c_str());
  RemoveDirectoryW(toWide(th.GetWinFolder(u"allPrograms") + prog).c_str());
  std::error_code ec;
  std::filesystem::remove_all(os.nativePath(u"C:\\QhInstallerTest" + id), ec);
}

}  // namespace
}  // namespace qh::installer

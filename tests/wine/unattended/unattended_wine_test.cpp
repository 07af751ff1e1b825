// Unattended setup under Wine. The example package, signed by run_unattended.sh, installs
// silently with a folder holding blanks, a custom type and a log, and is removed again through
// the QuietUninstallString its entry registers. Then each exit code of setup.exe is provoked
// once: a refused switch (also through the package, which passes the code back), a damaged
// payload, a warning, and a cancel in the wizard through the UI driver.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <filesystem>
#include <map>
#include <random>
#include <thread>
#include <atomic>

#include "archive/zip_writer.h"
#include "builder/deploy/setup_ini_mapping.h"
#include "installer/install_run.h"
#include "installer/installer_wizard.h"
#include "installer/setup_switches.h"
#include "installer/ui/resource.h"
#include "installer/uninstall_registration.h"
#include "platform/win32/win32_os.h"
#include "base/text.h"
#include "shared/text_handler.h"
#include "support/test_paths.h"
#include "support/windows_probe.h"
#include "screenshot.h"
#include "uidriver.h"
#include "wine/support/e2e.h"

namespace qh::installer {
namespace {

using qh::test::fromLinux;
using qh::test::shellFolder;
using qh::test::regString;
using qh::test::regDword;
using namespace qh::test::e2e;

namespace fs = std::filesystem;
using uidriver::Driver;
using uidriver::waitFor;

constexpr DWORD kRunTimeout = 180000;

const text kProg = u"Acme Notes";
const text kEntryKey = text(kUninstallKey) + u"Acme Notes v1.0";

bool exists(const text& path) {
  std::error_code ec;
  return fs::exists(fs::path(w(path)), ec);
}

text randomId() { return toText(100000 + std::mt19937(std::random_device{}())() % 900000); }

// Runs `command` to its end; its exit code and what it wrote to stdout. Nothing: it did not end.
// The output goes through a file, not a pipe: Wine's desktop and services, when a run starts
// them, would inherit a pipe's end and keep it open for ever.
struct Finished {
  DWORD code;
  std::string out;
};
std::optional<Finished> runToEnd(std::wstring command, const fs::path& directory, DWORD timeout = kRunTimeout) {
  static int counter = 0;
  const fs::path outFile = fs::temp_directory_path() / ("qh-unattended-out-" + std::to_string(GetCurrentProcessId()) +
                                                        "-" + std::to_string(++counter) + ".txt");
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &inherit, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return std::nullopt;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      directory.empty() ? nullptr : directory.wstring().c_str(), &startup, &process);
  CloseHandle(out);
  std::optional<Finished> result;
  if (started) {
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, timeout) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      result = Finished{code, qh::test::readBytes(outFile)};
    } else {
      TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hProcess);
  }
  std::error_code ec;
  fs::remove(outFile, ec);
  return result;
}

std::string fileText(const text& path) { return exists(path) ? qh::test::readBytes(fs::path(w(path))) : std::string(); }

// What the example's installation leaves outside its folder, removed before and after.
struct ExampleTraces {
  text root;
  void remove() const {
    std::error_code ec;
    fs::remove_all(fs::path(w(root)), ec);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Acme\\Notes");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Acme");
    for (const wchar_t* ext : {L"acn", L"memo"}) {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L".") + ext).c_str());
      RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(ext) + L"file").c_str());
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, w(kEntryKey).c_str());
    for (const text& link : {kProg, text(u"reminders")}) {
      fs::remove(fs::path(w(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + link + u".lnk")), ec);
      fs::remove(fs::path(w(shellFolder(CSIDL_COMMON_STARTUP) + u"\\" + link + u".lnk")), ec);
    }
    fs::remove_all(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + kProg)), ec);
  }
  ~ExampleTraces() { remove(); }
};

TEST(UnattendedPackage, TheSignedExampleInstallsSilentlyAndItsQuietUninstallRemovesIt) {
  if (const char* reason = std::getenv("QH_SIGN_SKIP")) GTEST_SKIP() << reason;
  if (const char* error = std::getenv("QH_SIGN_ERROR")) FAIL() << error;
  const fs::path package = fromLinux(std::getenv("QH_SIGNED_PACKAGE"));
  ASSERT_TRUE(!package.empty() && fs::is_regular_file(package)) << "run this test through run_unattended.sh";

  const text root = u"C:\\QhSilent " + randomId();
  const text folder = root + u"\\Acme  Notes";  // two blanks in a row, unquoted after /D=
  const ExampleTraces traces{root};
  traces.remove();
  qh::test::ScratchDir scratch("unattended-package");
  const text log = fromWide(scratch.path().wstring()) + u"\\install log.txt";

  // A group name with a blank goes in quotes; the folder after /D= needs none.
  const std::wstring command = L"\"" + package.wstring() + L"\" /S /LOG=\"" + w(log) +
                               L"\" /TYPE=custom /GROUPS=\"SAMPLE NOTES\" /D=" + w(folder);
  const std::optional<Finished> install = runToEnd(command, scratch.path());
  ASSERT_TRUE(install) << "the silent install did not end";
  EXPECT_EQ(install->code, DWORD(kExitDone)) << fileText(log);

  // The required group and Sample notes; not the Daily reminder.
  const std::vector<text> installed = {u"notes.exe", u"readme.txt", u"docs\\manual.txt", u"samples\\welcome.acn",
                                       u"samples\\shopping.memo"};
  std::map<text, std::string> installedBytes;
  for (const text& file : installed) installedBytes[file] = fileText(folder + u"\\" + file);
  const std::string logText = fileText(log);
  for (const text& file : installed) {
    EXPECT_TRUE(exists(folder + u"\\" + file)) << toUtf8(file);
    EXPECT_NE(logText.find(toUtf8(u"File: " + folder + u"\\" + file)), std::string::npos) << toUtf8(file);
  }
  EXPECT_FALSE(exists(folder + u"\\reminders.acn"));
  EXPECT_EQ(regString(HKEY_CURRENT_USER, u"Software\\Acme\\Notes", u"Font"), text(u"Consolas"));
  EXPECT_NE(logText.find("Registry value: HKEY_CURRENT_USER\\Software\\Acme\\Notes\\Font"), std::string::npos);
  EXPECT_TRUE(regString(HKEY_CLASSES_ROOT, u"acnfile\\shell\\open\\command", u""));
  EXPECT_NE(logText.find("Association: .acn"), std::string::npos);
  const text menuLink = shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + kProg + u"\\" + kProg + u".lnk";
  EXPECT_TRUE(exists(menuLink));
  EXPECT_TRUE(exists(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + kProg + u".lnk"));
  EXPECT_NE(logText.find(toUtf8(u"Link: ")), std::string::npos);
  EXPECT_NE(logText.find("Exit code: 0"), std::string::npos);

  // The complete uninstall entry.
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, kEntryKey, u"DisplayName"), kProg);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, kEntryKey, u"DisplayVersion"), text(u"1.0"));
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, kEntryKey, u"Publisher"), text(u"Acme"));
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, kEntryKey, u"InstallLocation"), folder);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, kEntryKey, u"DisplayIcon"), folder + u"\\setup.ico");
  EXPECT_TRUE(exists(folder + u"\\setup.ico"));
  EXPECT_GT(regDword(HKEY_LOCAL_MACHINE, kEntryKey, u"EstimatedSize").value_or(0), 0u);
  EXPECT_EQ(regDword(HKEY_LOCAL_MACHINE, kEntryKey, u"NoModify"), DWORD(1));
  EXPECT_EQ(regDword(HKEY_LOCAL_MACHINE, kEntryKey, u"NoRepair"), DWORD(1));
  const text quiet = regString(HKEY_LOCAL_MACHINE, kEntryKey, u"QuietUninstallString").value_or(u"<none>");
  ASSERT_NE(quiet.find(u"setup.exe /S /uninstall: 1," + folder), text::npos) << toUtf8(quiet);

  // Removal as a deployment tool does it: the registered command line as it stands.
  const std::optional<Finished> removal = runToEnd(w(quiet), fs::path());
  ASSERT_TRUE(removal) << "the silent removal did not end";
  EXPECT_EQ(removal->code, DWORD(kExitDone));
  for (const text& file : installed) EXPECT_FALSE(exists(folder + u"\\" + file)) << toUtf8(file);
  EXPECT_FALSE(exists(folder));
  EXPECT_FALSE(regString(HKEY_CURRENT_USER, u"Software\\Acme\\Notes", u"Font"));
  EXPECT_FALSE(regString(HKEY_CLASSES_ROOT, u"acnfile\\shell\\open\\command", u""));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, kEntryKey, u"DisplayName"));
  EXPECT_FALSE(regDword(HKEY_LOCAL_MACHINE, kEntryKey, u"NoModify"));
  EXPECT_FALSE(exists(menuLink));
  EXPECT_FALSE(exists(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + kProg + u".lnk"));

  // The package of the other compression choice ("fast": Deflate entries in a stored payload,
  // where the signed one is "small": stored entries in one solid stream) installs the same bytes.
  const char* fast = std::getenv("QH_FAST_PACKAGE");
  ASSERT_TRUE(fast && *fast) << "packsmithc deploy --compression fast failed";
  const std::optional<Finished> fastInstall =
      runToEnd(L"\"" + fromLinux(fast).wstring() + L"\" /S /TYPE=custom /GROUPS=\"SAMPLE NOTES\" /D=" + w(folder), scratch.path());
  ASSERT_TRUE(fastInstall) << "the silent install of the fast package did not end";
  EXPECT_EQ(fastInstall->code, DWORD(kExitDone));
  for (const text& file : installed) EXPECT_TRUE(fileText(folder + u"\\" + file) == installedBytes[file]) << toUtf8(file);
  const std::optional<Finished> fastRemoval = runToEnd(w(quiet), fs::path());
  ASSERT_TRUE(fastRemoval);
  EXPECT_EQ(fastRemoval->code, DWORD(kExitDone));

  // A refused switch comes back through the package as the start-up failure, nothing installed.
  const std::optional<Finished> refused = runToEnd(L"\"" + package.wstring() + L"\" /S /TYPE=everything", scratch.path());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, DWORD(kExitStartUpFailed));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, kEntryKey, u"DisplayName"));
}

// A project written as UTF-8 without its mark, deployed by the native console builder (see
// run_unattended.sh): every name beyond the ANSI code page comes through the install and goes
// with the removal.
TEST(UnattendedPackage, AUtf8ProjectInstallsAndUninstallsWithEveryNameIntact) {
  if (const char* error = std::getenv("QH_UTF8_ERROR")) FAIL() << error;
  const char* deployment = std::getenv("QH_UTF8_DEPLOYMENT");
  if (!deployment) GTEST_SKIP() << "run this test through run_unattended.sh with the native console builder built";
  const fs::path out = fromLinux(deployment);
  const text name = u"Caf\u00e9 \u00dcber \u65e5\u672c";
  const text entryKey = text(kUninstallKey) + name + u" v1.0";
  const text root = u"C:\\QhUtf8 " + randomId();
  const text folder = root + u"\\" + name;
  const text menu = shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + name;
  const text desktopLink = shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + name + u".lnk";
  auto cleanUp = [&] {
    std::error_code ec;
    fs::remove_all(fs::path(w(root)), ec);
    fs::remove_all(fs::path(w(menu)), ec);
    fs::remove(fs::path(w(desktopLink)), ec);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QhUtf8");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, w(entryKey).c_str());
  };
  cleanUp();
  qh::test::ScratchDir scratch("unattended-utf8");

  const std::optional<Finished> install =
      runToEnd(L"\"" + (out / "setup.exe").wstring() + L"\" /S /D=" + w(folder), scratch.path());
  ASSERT_TRUE(install) << "the silent install did not end";
  EXPECT_EQ(install->code, DWORD(kExitDone)) << install->out;
  const std::vector<text> installed = {u"tool.exe", u"\u00dcbersicht.txt", u"\u65e5\u672c\\\u65e5\u672c\u8a9e.txt"};
  for (const text& file : installed) EXPECT_TRUE(exists(folder + u"\\" + file)) << toUtf8(file);
  EXPECT_TRUE(exists(menu + u"\\" + name + u".lnk"));
  EXPECT_TRUE(exists(desktopLink));
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entryKey, u"DisplayName"), name);
  EXPECT_EQ(regString(HKEY_CURRENT_USER, u"Software\\QhUtf8", u"Name"), name);

  const text quiet = regString(HKEY_LOCAL_MACHINE, entryKey, u"QuietUninstallString").value_or(u"<none>");
  ASSERT_NE(quiet.find(u"/uninstall: 1," + folder), text::npos) << toUtf8(quiet);
  const std::optional<Finished> removal = runToEnd(w(quiet), fs::path());
  ASSERT_TRUE(removal) << "the silent removal did not end";
  EXPECT_EQ(removal->code, DWORD(kExitDone)) << removal->out;
  for (const text& file : installed) EXPECT_FALSE(exists(folder + u"\\" + file)) << toUtf8(file);
  EXPECT_FALSE(exists(folder));
  EXPECT_FALSE(exists(menu));
  EXPECT_FALSE(exists(desktopLink));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, entryKey, u"DisplayName"));
  EXPECT_FALSE(regString(HKEY_CURRENT_USER, u"Software\\QhUtf8", u"Name"));
  cleanUp();
}

// The winget manifests (read as YAML by winget_fields.py) against what the package really does:
// it installs with the manifests' own switches, and its uninstall entry is what
// AppsAndFeaturesEntries says. The package's version and icon are read as Windows reads them.
// Wine has no Details tab in a file's properties, so a window in its manner shows what Windows
// reads back from the package: its icon as ExtractIconExW gives it, large and small, and its
// version strings as GetFileVersionInfoW gives them. It is photographed for a person (and the
// README) to look at.
LRESULT CALLBACK propertiesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

void photographProperties(const std::wstring& file, const std::vector<std::pair<std::wstring, std::wstring>>& rows) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.lpfnWndProc = propertiesProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  cls.lpszClassName = L"QhTestProperties";
  RegisterClassExW(&cls);
  HICON large = nullptr, small = nullptr;
  ExtractIconExW(file.c_str(), 0, &large, &small, 1);
  const std::wstring name = fs::path(file).filename().wstring();
  // Owned, as a properties sheet is owned by its Explorer window (and as Wine, without a window
  // manager on the test display, then draws its caption itself).
  HWND owner = CreateWindowExW(0, cls.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance,
                               nullptr);
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, cls.lpszClassName,
                                (name + L" Properties").c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 120, 120, 420,
                                330, owner, nullptr, cls.hInstance, nullptr);
  ASSERT_TRUE(window);
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  auto child = [&](const wchar_t* kind, const std::wstring& caption, DWORD style, int x, int y, int cx, int cy) {
    HWND c = CreateWindowExW(0, kind, caption.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, window, nullptr,
                             cls.hInstance, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
  };
  HWND icon = child(L"STATIC", L"", SS_ICON, 16, 14, 32, 32);
  SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(large), 0);
  HWND smallIcon = child(L"STATIC", L"", SS_ICON, 60, 22, 16, 16);
  SendMessageW(smallIcon, STM_SETICON, reinterpret_cast<WPARAM>(small), 0);
  child(L"STATIC", name, SS_LEFT, 88, 24, 300, 18);
  child(L"STATIC", L"", SS_ETCHEDHORZ, 16, 56, 380, 2);
  HWND list = child(WC_LISTVIEWW, L"", LVS_REPORT | LVS_NOSORTHEADER | WS_BORDER, 16, 68, 382, 214);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 130;
  column.pszText = const_cast<wchar_t*>(L"Property");
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  column.cx = 246;
  column.pszText = const_cast<wchar_t*>(L"Value");
  SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  for (size_t i = 0; i < rows.size(); ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = int(i);
    item.pszText = const_cast<wchar_t*>(rows[i].first.c_str());
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(rows[i].second.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
  }
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  for (DWORD until = GetTickCount() + 500; GetTickCount() < until;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  if (!uidriver::screenshot("unattended", "package-properties")) std::printf("(no screenshot package-properties)\n");
  DestroyWindow(window);
  DestroyWindow(owner);
  if (large) DestroyIcon(large);
  if (small) DestroyIcon(small);
}

TEST(UnattendedPackage, TheWingetManifestsAndTheVersionAgreeWithARealSilentInstall) {
  if (const char* reason = std::getenv("QH_SIGN_SKIP")) GTEST_SKIP() << reason;
  if (const char* error = std::getenv("QH_SIGN_ERROR")) FAIL() << error;
  const fs::path package = fromLinux(std::getenv("QH_SIGNED_PACKAGE"));
  const char* fieldsFile = std::getenv("QH_WINGET_FIELDS");
  ASSERT_TRUE(fieldsFile) << "run this test through run_unattended.sh";
  std::map<std::string, text> fields;
  const std::string lines = qh::test::readBytes(fromLinux(fieldsFile));
  for (size_t at = 0, end; at < lines.size(); at = end + 1) {
    end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = fromUtf8(line.substr(eq + 1));
  }

  const std::wstring file = package.wstring();
  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeW(file.c_str(), &ignored));
  ASSERT_FALSE(info.empty()) << "the package has no version resource";
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, DWORD(info.size()), info.data()));
  auto versionString = [&](const std::wstring& name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    return VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value
               ? fromWide(value) : text(u"<none>");
  };
  EXPECT_EQ(versionString(L"FileDescription"), u"Acme Notes Setup");
  EXPECT_EQ(versionString(L"ProductName"), u"Acme Notes");
  EXPECT_EQ(versionString(L"CompanyName"), u"Acme");
  EXPECT_EQ(versionString(L"ProductVersion"), u"1.0.0.0");
  EXPECT_EQ(versionString(L"FileVersion"), u"1.0.0.0");
  EXPECT_EQ(versionString(L"OriginalFilename"), u"Acme Notes.exe");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) && fixed);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  // The icon Explorer shows is the first icon group's.
  EXPECT_GE(ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0), 1u);
  EXPECT_EQ(versionString(L"LegalCopyright"), u"Copyright (c) 2026 Acme");
  std::vector<std::pair<std::wstring, std::wstring>> rows;
  for (auto [caption, name] : {std::pair{L"File description", L"FileDescription"}, {L"File version", L"FileVersion"},
                                {L"Product name", L"ProductName"}, {L"Product version", L"ProductVersion"},
                                {L"Company", L"CompanyName"}, {L"Copyright", L"LegalCopyright"},
                                {L"Original filename", L"OriginalFilename"}})
    rows.emplace_back(caption, w(versionString(name)));
  photographProperties(file, rows);

  const text root = u"C:\\QhWinget " + randomId();
  const text folder = root + u"\\Acme Notes";
  const ExampleTraces traces{root};
  traces.remove();
  qh::test::ScratchDir scratch("unattended-winget");
  const text log = fromWide(scratch.path().wstring()) + u"\\winget log.txt";
  // As winget composes the line: the mode's switch, the log, the location, placeholders filled.
  // The silent-with-progress mode (plain /S has a test of its own above): the installer's window
  // shows up, and the install ends by itself.
  EXPECT_EQ(fields["Silent"], u"/S");
  EXPECT_EQ(fields["SilentWithProgress"], u"/PASSIVE");
  auto fill = [](text s, const text& placeholder, const text& value) {
    const size_t at = s.find(placeholder);
    return at == text::npos ? s : s.replace(at, placeholder.size(), value);
  };
  const text arguments = fields["SilentWithProgress"] + u" " + fill(fields["Log"], u"<LOGPATH>", log) + u" " +
                         fill(fields["InstallLocation"], u"<INSTALLPATH>", folder);
  std::atomic<bool> installing{true}, windowSeen{false};
  std::thread watcher([&] {
    while (installing && !windowSeen) {
      HWND window = FindWindowW(L"QhHeronWizard", nullptr);
      windowSeen = window && IsWindowVisible(window);
      Sleep(5);
    }
  });
  const std::optional<Finished> install = runToEnd(L"\"" + file + L"\" " + w(arguments), scratch.path());
  installing = false;
  watcher.join();
  ASSERT_TRUE(install) << "the silent install did not end";
  EXPECT_TRUE(windowSeen) << "no progress window was seen";
  EXPECT_EQ(install->code, DWORD(kExitDone)) << fileText(log);
  EXPECT_TRUE(exists(folder + u"\\notes.exe"));
  EXPECT_NE(fileText(log).find("Exit code: 0"), std::string::npos) << "the log switch was not taken";

  const text key = text(kUninstallKey) + fields["ProductCode"];
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, key, u"DisplayName"), fields["DisplayName"]);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, key, u"DisplayVersion"), fields["DisplayVersion"]);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, key, u"Publisher"), fields["Publisher"]);
  EXPECT_EQ(fields["PackageVersion"], u"1.0");
  const text quiet = regString(HKEY_LOCAL_MACHINE, key, u"QuietUninstallString").value_or(u"<none>");
  const std::optional<Finished> removal = runToEnd(w(quiet), fs::path());
  ASSERT_TRUE(removal) << "the silent removal did not end";
  EXPECT_EQ(removal->code, DWORD(kExitDone));
}

// A deployment folder of setup.exe with a small setup and the given archive bytes.
struct Deployment {
  explicit Deployment(const std::string& name, std::vector<text> registry = {})
      : scratch(name), folder(scratch.path() / "deploy") {
    fs::create_directories(folder);
    id = randomId();
    project.progName = u"QhSilent" + id;
    project.version = u"1.0";
    project.groups = {u"Minimal"};
    project.files = {u"Minimal: C:\\build\\tool.bin (copy)"};
    project.registry = std::move(registry);
    target = u"C:\\QhSilentExit" + id;
    Win32Os os;
    EXPECT_TRUE(builder::deploy::writeSetupIni(os, fromWide(folder.wstring()) + u"\\setup.ini", project));
    EXPECT_FALSE(setupExe().empty());
    fs::copy_file(setupExe(), folder / "setup.exe", fs::copy_options::overwrite_existing);
  }
  ~Deployment() {
    std::error_code ec;
    fs::remove_all(fs::path(w(target)), ec);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, w(text(kUninstallKey) + project.progName + u" v1.0").c_str());
    fs::remove_all(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + project.progName)), ec);
  }
  void archive(const std::string& name, const std::string& content) {
    const fs::path source = scratch.path() / "payload" / name;
    qh::test::writeBytes(source, content);
    const Result<> r = zip::writeArchive(folder / "setup.qhs", {{source, fromUtf8(name)}});
    EXPECT_TRUE(r.ok());
  }
  std::wstring setup(const std::wstring& arguments) const {
    return L"\"" + (folder / "setup.exe").wstring() + L"\" " + arguments;
  }
  text log() const { return fromWide((scratch.path() / "setup.log").wstring()); }

  qh::test::ScratchDir scratch;
  fs::path folder;
  text id, target;
  builder::Project project;
};

// HKEY_LOCAL_MACHINE\Software as reg.exe exports it: what a current-user run must not change.
std::string machineSoftware(const fs::path& file) {
  const std::optional<Finished> run = runToEnd(L"reg export HKLM\\Software \"" + file.wstring() + L"\" /y", {}, 120000);
  EXPECT_TRUE(run && run->code == 0) << "reg export did not work";
  return qh::test::readBytes(file);
}

// A current-user package, as a user without administrator rights runs it: the files under the
// user's own programs folder, the entry under HKEY_CURRENT_USER, nothing new under
// HKEY_LOCAL_MACHINE\Software; and its quiet uninstall takes all of it away again.
TEST(UnattendedScope, ACurrentUserPackageLeavesTheMachineAlone) {
  Deployment d("unattended-user", {u"HKEY_CURRENT_USER\\Software\\QhScope\\Runs= 5 (integer)"});
  d.project.scope = formats::InstallScope::User;
  Win32Os os;
  ASSERT_TRUE(builder::deploy::writeSetupIni(os, fromWide(d.folder.wstring()) + u"\\setup.ini", d.project));
  d.archive("tool.bin", "tool");
  const text folder = shellFolder(CSIDL_LOCAL_APPDATA) + u"\\Programs\\" + d.project.progName;
  const text entry = text(kUninstallKey) + d.project.progName + u" v1.0";
  struct Cleanup {
    text folder, entry;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(fs::path(toWide(folder)), ec);
      RegDeleteTreeW(HKEY_CURRENT_USER, toWide(entry).c_str());
      RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QhScope");
    }
  } cleanup{folder, entry};

  const std::string before = machineSoftware(d.scratch.path() / "before.reg");
  const std::optional<Finished> install = runToEnd(d.setup(L"/S /LOG=\"" + w(d.log()) + L"\""), d.folder);
  ASSERT_TRUE(install) << "setup did not end";
  EXPECT_EQ(install->code, DWORD(kExitDone)) << fileText(d.log());
  EXPECT_EQ(fileText(folder + u"\\tool.bin"), "tool");
  EXPECT_EQ(regDword(HKEY_CURRENT_USER, u"Software\\QhScope", u"Runs"), DWORD(5));
  const std::optional<text> quiet = regString(HKEY_CURRENT_USER, entry, u"QuietUninstallString");
  ASSERT_TRUE(quiet);
  EXPECT_NE(quiet->find(u"/CURRENTUSER"), text::npos) << toUtf8(*quiet);
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, entry, u"DisplayName"));
  EXPECT_TRUE(machineSoftware(d.scratch.path() / "after.reg") == before) << "HKEY_LOCAL_MACHINE\\Software changed";

  const std::optional<Finished> removal = runToEnd(toWide(*quiet), {});
  ASSERT_TRUE(removal) << "the uninstall did not end";
  EXPECT_EQ(removal->code, DWORD(kExitDone));
  EXPECT_FALSE(exists(folder));
  EXPECT_FALSE(regString(HKEY_CURRENT_USER, entry, u"DisplayName"));
  EXPECT_FALSE(regDword(HKEY_CURRENT_USER, u"Software\\QhScope", u"Runs"));
  EXPECT_TRUE(machineSoftware(d.scratch.path() / "removed.reg") == before) << "HKEY_LOCAL_MACHINE\\Software changed";
}

// A 64-bit program from the 32-bit installer on 64-bit Windows: its files in the 64-bit
// Program Files, its machine values and its entry in the 64-bit registry view (none in the
// 32-bit one), where its quiet uninstall finds them again. Only a 32-bit program on 64-bit
// Windows sees two views and two Program Files folders.
TEST(UnattendedScope, A64BitProgramLandsInThe64BitPlaces) {
  BOOL wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
    GTEST_SKIP() << "not a 32-bit program on 64-bit Windows: one registry view and one Program Files";
  Deployment d("unattended-x64", {u"HKEY_LOCAL_MACHINE\\Software\\QhScope64\\Runs= 7 (integer)"});
  d.project.x64 = true;
  Win32Os os;
  ASSERT_TRUE(builder::deploy::writeSetupIni(os, fromWide(d.folder.wstring()) + u"\\setup.ini", d.project));
  d.archive("tool.bin", "tool");
  wchar_t programs64[MAX_PATH] = {};
  ASSERT_TRUE(GetEnvironmentVariableW(L"ProgramW6432", programs64, MAX_PATH));
  const text entry = text(kUninstallKey) + d.project.progName + u" v1.0";
  struct Cleanup {
    text entry;
    std::optional<text> folder;
    ~Cleanup() {
      std::error_code ec;
      if (folder) fs::remove_all(fs::path(toWide(*folder)), ec);
      HKEY machine = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &machine) == ERROR_SUCCESS) {
        RegDeleteTreeW(machine, toWide(entry).c_str());
        RegDeleteTreeW(machine, L"Software\\QhScope64");
        RegCloseKey(machine);
      }
    }
  } cleanup{entry, std::nullopt};

  const std::optional<Finished> install = runToEnd(d.setup(L"/S /LOG=\"" + w(d.log()) + L"\""), d.folder);
  ASSERT_TRUE(install) << "setup did not end";
  EXPECT_EQ(install->code, DWORD(kExitDone)) << fileText(d.log());
  cleanup.folder = regString(HKEY_LOCAL_MACHINE, entry, u"InstallLocation", KEY_WOW64_64KEY);
  ASSERT_TRUE(cleanup.folder) << "no entry in the 64-bit view";
  const text& folder = *cleanup.folder;
  EXPECT_EQ(asciiLower(folder.substr(0, wcslen(programs64) + 1)), asciiLower(fromWide(programs64) + u"\\"))
      << toUtf8(folder);
  EXPECT_EQ(fileText(folder + u"\\tool.bin"), "tool");
  EXPECT_EQ(regDword(HKEY_LOCAL_MACHINE, u"Software\\QhScope64", u"Runs", KEY_WOW64_64KEY), DWORD(7));
  EXPECT_FALSE(regDword(HKEY_LOCAL_MACHINE, u"Software\\QhScope64", u"Runs", KEY_WOW64_32KEY));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, entry, u"DisplayName", KEY_WOW64_32KEY));

  const std::optional<text> quiet = regString(HKEY_LOCAL_MACHINE, entry, u"QuietUninstallString", KEY_WOW64_64KEY);
  ASSERT_TRUE(quiet);
  const std::optional<Finished> removal = runToEnd(toWide(*quiet), {});
  ASSERT_TRUE(removal) << "the uninstall did not end";
  EXPECT_EQ(removal->code, DWORD(kExitDone));
  EXPECT_FALSE(exists(folder));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, entry, u"DisplayName", KEY_WOW64_64KEY));
  EXPECT_FALSE(regDword(HKEY_LOCAL_MACHINE, u"Software\\QhScope64", u"Runs", KEY_WOW64_64KEY));
}

TEST(UnattendedExitCodes, EachEndHasItsCodeAndItsLogLine) {
  struct Case {
    const char* name;
    const char* payload;       // the archive entry's name; empty: a damaged archive
    std::wstring switches;
    DWORD code;
    std::string logged;
  };
  // Incompressible content, so that the damage lands in the entry's data as written.
  std::string noise(4000, 0);
  uint32_t x = 7;
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  const std::vector<Case> cases = {
      {"refused switch", "tool.bin", L"/S /TYPE=everything", kExitStartUpFailed, "Error: /TYPE= takes"},
      {"unknown group", "tool.bin", L"/S /GROUPS=Nothing", kExitStartUpFailed, "Error: Unknown group: Nothing"},
      {"damaged payload", "", L"/S", kExitRunFailed, "Failed: "},
      // Nothing of the chosen groups in the payload: a failed run, undone, not a success.
      {"no file to install", "other.bin", L"/S", kExitRunFailed, "No files found for extraction"},
      // Integer data that is not a number is only noted: done, with a warning.
      {"warning", "tool.bin", L"/S", kExitDoneWithWarnings, "Warning: cannot write registry value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<text> registry;
    if (std::string(c.name) == "warning") registry = {u"HKEY_CURRENT_USER\\Software\\QhSilentWarning\\Runs= 12a (integer)"};
    Deployment d(std::string("unattended-exit-") + (c.payload[0] ? c.payload : "damaged") + "-" + std::to_string(&c - cases.data()),
                 registry);
    if (c.payload[0]) {
      d.archive(c.payload, "tool");
    } else {
      d.archive("tool.bin", noise);
      std::string bytes = qh::test::readBytes(d.folder / "setup.qhs");
      const size_t at = bytes.find(noise.substr(200, 16));
      ASSERT_NE(at, std::string::npos);
      bytes[at + 20] ^= 0x5A;
      qh::test::writeBytes(d.folder / "setup.qhs", bytes);
    }
    const std::optional<Finished> run =
        runToEnd(d.setup(c.switches + L" /LOG=\"" + w(d.log()) + L"\" /D=" + w(d.target)), d.folder, 60000);
    ASSERT_TRUE(run) << "setup did not end";
    EXPECT_EQ(run->code, c.code);
    const std::string log = fileText(d.log());
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    if (c.code == kExitStartUpFailed) { EXPECT_FALSE(exists(d.target)); }
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QhSilentWarning");

  // /? with /S: the switches on stdout, and done.
  Deployment d("unattended-help");
  const std::optional<Finished> help = runToEnd(d.setup(L"/S /?"), d.folder, 30000);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->code, DWORD(kExitDone));
  EXPECT_NE(help->out.find("/TYPE="), std::string::npos) << help->out;
}

// Every file under `folder`, recursively, by its path.
std::vector<fs::path> filesUnder(const text& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(fs::path(w(folder)), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  return files;
}

// A silent install killed while it writes a large file: the next run puts it right (no
// temporary file, no copy kept aside, no partial file), and the uninstall then leaves nothing.
TEST(UnattendedRecovery, ASilentInstallKilledMidFileIsPutRightByTheNextRun) {
  Deployment d("unattended-killed");
  std::string noise(96 << 20, 0);
  uint32_t x = 11;
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  d.archive("tool.bin", noise);
  const text big = d.target + u"\\tool.bin";

  std::wstring command = d.setup(L"/S /D=" + w(d.target));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, d.folder.wstring().c_str(),
                             &startup, &process));
  CloseHandle(process.hThread);
  bool midFile = false;
  for (int i = 0; i < 60000 && !midFile; ++i) {
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
    std::error_code ec;
    const uintmax_t size = fs::file_size(fs::path(w(big)), ec);
    midFile = !ec && size > 0 && size < noise.size();
  }
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(midFile) << "the run ended before it could be stopped in the middle of the file";

  const std::optional<Finished> again = runToEnd(d.setup(L"/S /D=" + w(d.target)), d.folder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->code, DWORD(kExitDone));
  for (const fs::path& file : filesUnder(d.target)) {
    const std::string name = file.filename().string();
    EXPECT_FALSE(name.rfind("~qh", 0) == 0 || name.find(".qhold") != std::string::npos) << file.string();
  }
  std::error_code ec;
  EXPECT_EQ(fs::file_size(fs::path(w(big)), ec), noise.size());

  const text quiet = regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + d.project.progName + u" v1.0",
                               u"QuietUninstallString").value_or(u"");
  ASSERT_FALSE(quiet.empty());
  const std::optional<Finished> removed = runToEnd(w(quiet), d.folder);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->code, DWORD(kExitDone));
  EXPECT_FALSE(exists(d.target));
}

// The log's last line, without its time stamp.
std::string lastLogLine(const std::string& log) {
  std::string line;
  size_t end = log.find_last_not_of("\r\n");
  if (end == std::string::npos) return line;
  const size_t start = log.rfind('\n', end);
  line = log.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
  const size_t stamp = line.find("  ");
  return stamp == std::string::npos ? line : line.substr(stamp + 2);
}

// A drive letter this machine does not have.
text missingDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char16_t letter = u'Q'; letter <= u'Y'; ++letter)
    if (!(drives & (1u << (letter - u'A')))) return text(1, letter) + u":";
  return u"Q:";
}

// Every folder the Location page refuses ends a silent run with 2, before anything is written,
// with the reason and then the exit code as the log's last lines; none of them hangs.
TEST(UnattendedFolders, RefusedFoldersEndWithTwoAndWriteNothing) {
  const text windows = shellFolder(CSIDL_WINDOWS);
  const std::vector<std::pair<text, std::string>> cases = {
      {u"CON", "not a complete path"},
      {u"NUL", "not a complete path"},
      {u"relative folder", "not a complete path"},
      {u"C:\\", "root folder of a drive"},
      {windows, "Windows folder"},
      {missingDrive() + u"\\Walk Test", "does not exist or is not ready"},
      {u"C:\\bad?name", "does not allow"},
      {u"C:\\Apps\\LPT1.txt", "keeps for a device"},
  };
  for (const auto& [folder, why] : cases) {
    SCOPED_TRACE(toUtf8(folder));
    Deployment d("unattended-folder-" + std::to_string(&folder - &cases[0].first));
    d.archive("tool.bin", "tool");
    const std::optional<Finished> run =
        runToEnd(d.setup(L"/S /LOG=\"" + w(d.log()) + L"\" /D=" + w(folder)), d.folder, 60000);
    ASSERT_TRUE(run) << "setup did not end";
    EXPECT_EQ(run->code, DWORD(kExitStartUpFailed));
    const std::string log = fileText(d.log());
    EXPECT_NE(log.find("Error: "), std::string::npos) << log;
    EXPECT_NE(log.find(why), std::string::npos) << log;
    EXPECT_EQ(lastLogLine(log), "Exit code: 2") << log;
    EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + d.project.progName + u" v1.0", u"DisplayName"));
    EXPECT_FALSE(exists(windows + u"\\tool.bin"));
    EXPECT_FALSE(exists(u"C:\\tool.bin"));
  }
}

// Past the check (a drive that went away meanwhile), the run itself ends at once with the
// system's reason and undoes itself.
TEST(UnattendedFolders, ARunOnAMissingDriveFailsAtOnce) {
  Deployment d("unattended-run-missing-drive");
  d.archive("tool.bin", "tool");
  Win32Os os;
  TextHandler th(os);
  InstallRequest request;
  request.installFolder = missingDrive() + u"\\Walk Test";
  request.sourceFolder = fromWide(d.folder.wstring()) + u"\\";
  const std::vector<formats::InstallEntry> files[] = {{{formats::FileKind::Copy, u"tool.bin", {}}}};
  request.groupFiles = files;
  request.progName = d.project.progName;
  request.setupHeading = d.project.progName + u" v1.0 Setup";
  request.startMenuFolder = d.project.progName;
  InstallPageState page;
  const InstallOutcome outcome = InstallRun(os, th, request, page).run();
  EXPECT_TRUE(outcome.failed);
  EXPECT_NE(outcome.failureMessage.find(request.installFolder), text::npos) << toUtf8(outcome.failureMessage);
  EXPECT_TRUE(outcome.notUndone.empty());
  EXPECT_FALSE(exists(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + d.project.progName));
}

// A refused switch and a log that cannot be written: the exit code ends the log, and a log that
// loses its lines turns a finished install into one with warnings.
TEST(UnattendedExitCodes, TheLogEndsWithTheExitCodeAndALostLogWarns) {
  Deployment d("unattended-log-end");
  d.archive("tool.bin", "tool");
  const std::optional<Finished> refused = runToEnd(d.setup(L"/S /X /LOG=\"" + w(d.log()) + L"\""), d.folder, 30000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, DWORD(kExitStartUpFailed));
  EXPECT_EQ(lastLogLine(fileText(d.log())), "Exit code: 2") << fileText(d.log());

  // The device that is always full, as a drive with no room left.
  if (!exists(u"Z:\\dev\\full")) GTEST_SKIP() << "no full device under Z:";
  const std::optional<Finished> full =
      runToEnd(d.setup(L"/S /LOG=Z:\\dev\\full /D=" + w(d.target)), d.folder, 60000);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->code, DWORD(kExitDoneWithWarnings));
  EXPECT_TRUE(exists(d.target + u"\\tool.bin"));
}

// /PASSIVE: the unattended install of /S, shown. The wizard's window shows its Install page with
// the bars moving and no button to press, asks nothing and ends by itself with the exit code;
// the removal, with /PASSIVE behind the registered UninstallString, does the same. The window is
// photographed with the installer's window thread held still in the middle of the run.
TEST(UnattendedPassive, TheWizardWindowShowsTheRunAndEndsByItself) {
  Deployment d("unattended-passive");
  // A product name fit for the README's picture of this window, and a hundred files of equal size
  // (the overall bar then moves by one at each file): a run that takes its time on any disk.
  d.project.progName = u"Acme Sketch";
  d.project.files.clear();
  std::vector<zip::WriteEntry> entries;
  constexpr int kFiles = 100;
  std::string noise(2 << 20, 0);
  uint32_t x = 13;
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "sketch" + std::to_string(i) + ".png";
    const fs::path source = d.scratch.path() / "payload" / name;
    noise[0] = char(i);
    qh::test::writeBytes(source, noise);
    entries.push_back({source, fromUtf8(name)});
    d.project.files.push_back(u"Minimal: C:\\build\\" + fromUtf8(name) + u" (copy)");
  }
  Win32Os os;
  ASSERT_TRUE(builder::deploy::writeSetupIni(os, fromWide(d.folder.wstring()) + u"\\setup.ini", d.project));
  zip::WriteOptions stored;
  stored.store = true;  // noise: Deflate would only take its time here
  ASSERT_TRUE(zip::writeArchive(d.folder / "setup.qhs", entries, stored).ok());

  std::wstring command = d.setup(L"/PASSIVE /LOG=\"" + w(d.log()) + L"\" /D=" + w(d.target));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, d.folder.wstring().c_str(),
                             &startup, &process));
  struct Ender {
    PROCESS_INFORMATION& p;
    ~Ender() {
      ResumeThread(p.hThread);
      if (WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(p.hProcess, 99);
      CloseHandle(p.hThread);
      CloseHandle(p.hProcess);
    }
  } ender{process};
  Driver driver(process.dwProcessId, kStepTimeout);
  ASSERT_TRUE(driver.attach()) << driver.error();
  // A good way into the files: the window's thread is held there at once (a run on a fast disk is
  // soon over), and what needs no answer from it is read while it is held.
  bool midRun = false;
  for (int i = 0; i < 20000 && !midRun; ++i) {
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
    if (driver.page() != page::Install) continue;
    const int overall = driver.progress(IDC_PROGRESSBAR2).value_or(0);
    midRun = overall >= 25 && overall < 90 && SuspendThread(process.hThread) != DWORD(-1);
  }
  ASSERT_TRUE(midRun) << "the Install page with its bars under way was not seen";
  wchar_t heading[128] = {};  // the system keeps a static's text: no message to the held thread
  GetWindowTextW(driver.control(IDC_HEADING), heading, 128);
  EXPECT_EQ(fromWide(heading), d.project.progName + u" v1.0 Setup");
  for (int button : {IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON3})
    EXPECT_FALSE(driver.enabled(button).value_or(true)) << "button " << button << " can be pressed";
  if (!uidriver::screenshot("unattended", "passive-install")) std::printf("(no screenshot passive-install)\n");
  ResumeThread(process.hThread);

  DWORD code = 99;
  ASSERT_EQ(WaitForSingleObject(process.hProcess, kRunTimeout), WAIT_OBJECT_0) << "setup /PASSIVE did not end by itself";
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, DWORD(kExitDone)) << fileText(d.log());
  size_t installed = 0;
  for (const fs::path& file : filesUnder(d.target)) installed += file.filename().string().rfind("sketch", 0) == 0;
  EXPECT_EQ(installed, size_t(kFiles));
  EXPECT_EQ(lastLogLine(fileText(d.log())), "Exit code: 0");

  const text removal = regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + d.project.progName + u" v1.0",
                                 u"UninstallString").value_or(u"");
  ASSERT_FALSE(removal.empty());
  const std::optional<Finished> removed = runToEnd(w(removal) + L" /PASSIVE", d.folder);
  ASSERT_TRUE(removed) << "the removal did not end by itself";
  EXPECT_EQ(removed->code, DWORD(kExitDone));
  EXPECT_FALSE(exists(d.target));
}

TEST(UnattendedExitCodes, CancelInTheWizardEndsWithOne) {
  Deployment d("unattended-cancel");
  d.archive("tool.bin", "tool");
  std::wstring command = d.setup(L"/LOG=\"" + w(d.log()) + L"\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, d.folder.wstring().c_str(),
                             &startup, &process));
  CloseHandle(process.hThread);
  Driver driver(process.dwProcessId, kStepTimeout);
  ASSERT_TRUE(driver.attach()) << driver.error();
  ASSERT_TRUE(waitFor([&] { return !driver.text(IDC_HEADING).value_or(L"").empty(); }, kStepTimeout));
  ASSERT_TRUE(driver.click(IDC_BUTTON1)) << driver.error();
  HWND box = nullptr;
  ASSERT_TRUE(driver.waitForDialog(box, kStepTimeout));
  EXPECT_EQ(fromWide(Driver::messageText(box)), u"Are you sure you wish to cancel this setup?");
  ASSERT_TRUE(driver.answer(box, IDYES)) << driver.error();
  DWORD code = 99;
  if (WaitForSingleObject(process.hProcess, kStepTimeout) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  else TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, DWORD(kExitCancelled));
  EXPECT_NE(fileText(d.log()).find("Cancelled: by the user"), std::string::npos);
}

// Every value of a key, one "name=data" line each: an export to compare before and after.
std::string exportKey(HKEY root, const text& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, w(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<missing>";
  std::string out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    BYTE data[4096];
    DWORD nameLength = 256, size = sizeof(data), type = 0;
    if (RegEnumValueW(k, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    out += toUtf8(fromWide(name)) + "=" + std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size) + "\n";
  }
  RegCloseKey(k);
  return out;
}

// One project at two versions (deployed by run_unattended.sh with the console builder): 1.0
// through the wizard with a group left out, its own Start menu folder and no desktop link, then
// 1.1 silently (an upgrade), 1.1 again (a repair), 1.0 silently (refused, nothing changed) and
// with /ALLOWDOWNGRADE. Its associations: .hidx belongs to another program, .hidn to nobody.
TEST(UnattendedVersions, UpgradeRepairAndDowngradeKeepOneEntryAndTheChoices) {
  if (const char* error = std::getenv("QH_VERSIONS_ERROR")) FAIL() << error;
  const char* deployment = std::getenv("QH_VERSIONS_DEPLOYMENT");
  if (!deployment) GTEST_SKIP() << "run this test through run_unattended.sh with the native console builder built";
  const fs::path versions = fromLinux(deployment);
  const text prog = u"QhVersions";
  const text root = u"C:\\QhVersions " + randomId();
  const text folder = root + u"\\QhVersions";
  const text menu = shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\QhVersions Tools";
  const text desktopLink = shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + prog + u".lnk";
  const text capabilities = u"Software\\QhCo\\QhVersions\\Capabilities";
  auto entry = [&](const text& version) { return text(kUninstallKey) + prog + u" v" + version; };
  auto cleanUp = [&] {
    std::error_code ec;
    fs::remove_all(fs::path(w(root)), ec);
    fs::remove_all(fs::path(w(menu)), ec);
    fs::remove(fs::path(w(desktopLink)), ec);
    for (const text& version : {text(u"1.0"), text(u"1.1")}) RegDeleteTreeW(HKEY_LOCAL_MACHINE, w(entry(version)).c_str());
    for (const wchar_t* key : {L".hidx", L".hidn", L"hidxfile", L"hidnfile", L"QhCo.QhVersions.hidx", L"QhOther.Document"})
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\QhCo");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"QhCo.QhVersions");
  };
  cleanUp();
  qh::test::ScratchDir scratch("unattended-versions");
  const text log = fromWide(scratch.path().wstring()) + u"\\versions.log";
  auto setup = [&](const char* version, const std::wstring& switches) {
    return L"\"" + (versions / version / "setup.exe").wstring() + L"\" " + switches;
  };
  // .hidx belongs to another program.
  const text otherCommand = u"\"C:\\Other\\other.exe\" \"%1\"";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L".hidx", nullptr, REG_SZ, L"QhOther.Document", 34), ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L"QhOther.Document\\shell\\open\\command", nullptr, REG_SZ,
                            w(otherCommand).c_str(), DWORD((otherCommand.size() + 1) * 2)),
            ERROR_SUCCESS);

  // 1.0 in the wizard: Custom without Samples, a Start menu folder of its own, no desktop link.
  {
    // A step that fails leaves no wizard behind.
    const Process process(setup("1.0", L""));
    ASSERT_TRUE(process.started());
    // The first window of a run may take a while to come up on a busy machine.
    Driver driver(process.id(), 4 * kStepTimeout);
    auto onPage = [&](int index, int timeout = kStepTimeout) { return waitFor([&] { return driver.page() == index; }, timeout); };
    ASSERT_TRUE(driver.attach()) << driver.error();
    // Start-up done: the heading is filled in.
    ASSERT_TRUE(waitFor([&] { return !driver.text(IDC_HEADING).value_or(L"").empty(); }, kStepTimeout));
    ASSERT_TRUE(onPage(page::Welcome));
    ASSERT_TRUE(driver.click(IDC_BUTTON2)) << driver.error();
    ASSERT_TRUE(onPage(page::License));
    ASSERT_TRUE(driver.tick(IDC_CHECKBOX1, true)) << driver.error();
    ASSERT_TRUE(driver.click(IDC_BUTTON2)) << driver.error();
    ASSERT_TRUE(onPage(page::Location));
    ASSERT_TRUE(driver.type(IDC_DIRECTORYEDIT1, w(folder))) << driver.error();
    ASSERT_TRUE(driver.click(IDC_BUTTON2, false)) << driver.error();
    HWND box = nullptr;
    ASSERT_TRUE(driver.waitForDialog(box, kStepTimeout));
    ASSERT_TRUE(driver.answer(box, IDYES)) << driver.error();
    ASSERT_TRUE(onPage(page::Type));
    ASSERT_TRUE(driver.click(IDC_RADIOBUTTON1)) << driver.error();
    ASSERT_TRUE(driver.tick(IDC_GROUP_FIRST + 1, false)) << driver.error();  // Samples
    ASSERT_TRUE(driver.click(IDC_BUTTON2)) << driver.error();
    ASSERT_TRUE(onPage(page::Folder));
    ASSERT_TRUE(driver.type(IDC_EDIT1, L"QhVersions Tools")) << driver.error();
    ASSERT_TRUE(driver.tick(IDC_CHECKBOX9, false)) << driver.error();
    ASSERT_TRUE(driver.click(IDC_BUTTON2)) << driver.error();
    ASSERT_TRUE(onPage(page::Associations));
    ASSERT_TRUE(driver.click(IDC_BUTTON2)) << driver.error();
    ASSERT_TRUE(onPage(page::Summary));
    ASSERT_TRUE(driver.click(IDC_BUTTON2, false)) << driver.error();
    ASSERT_TRUE(onPage(page::Finished, int(kRunTimeout)));
    ASSERT_TRUE(driver.click(IDC_BUTTON2, false)) << driver.error();
    DWORD code = 99;
    if (WaitForSingleObject(process.handle(), kStepTimeout) == WAIT_OBJECT_0) GetExitCodeProcess(process.handle(), &code);
    ASSERT_EQ(code, DWORD(kExitDone));
  }
  ASSERT_TRUE(exists(folder + u"\\dropped.txt"));
  EXPECT_TRUE(exists(folder + u"\\extras.txt"));
  EXPECT_FALSE(exists(folder + u"\\sample.txt"));
  EXPECT_TRUE(exists(menu + u"\\" + prog + u".lnk"));
  EXPECT_FALSE(exists(desktopLink));

  // The associations: .hidx keeps its owner and is offered ours; .hidn, nobody's, is ours.
  EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u".hidx", u""), text(u"QhOther.Document"));
  EXPECT_TRUE(regString(HKEY_CLASSES_ROOT, u".hidx\\OpenWithProgids", u"QhCo.QhVersions.hidx"));
  EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u"QhCo.QhVersions.hidx\\shell\\open\\command", u""),
            u"\"" + folder + u"\\tool.exe\" \"%1\"");
  EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u".hidn", u""), text(u"hidnfile"));
  EXPECT_TRUE(regString(HKEY_CLASSES_ROOT, u".hidn\\OpenWithProgids", u"hidnfile"));
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, capabilities + u"\\FileAssociations", u".hidx"), text(u"QhCo.QhVersions.hidx"));
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, capabilities + u"\\FileAssociations", u".hidn"), text(u"hidnfile"));
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, u"Software\\RegisteredApplications", u"QhCo.QhVersions"), capabilities);

  // 1.1 silently: an upgrade in place with the same choices, one entry, and dropped.txt gone.
  std::optional<Finished> run = runToEnd(setup("1.1", L"/S /LOG=\"" + w(log) + L"\""), scratch.path());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, DWORD(kExitDone)) << fileText(log);
  EXPECT_NE(fileText(log).find("Upgrading: QhVersions 1.0 to 1.1"), std::string::npos) << fileText(log);
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, entry(u"1.0"), u"DisplayName"));
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry(u"1.1"), u"DisplayVersion"), text(u"1.1"));
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry(u"1.1"), u"InstallLocation"), folder);
  EXPECT_FALSE(exists(folder + u"\\dropped.txt"));
  EXPECT_TRUE(exists(folder + u"\\extras.txt"));
  EXPECT_FALSE(exists(folder + u"\\sample.txt"));
  EXPECT_TRUE(exists(menu + u"\\" + prog + u".lnk"));
  EXPECT_FALSE(exists(desktopLink));

  // 1.1 again: a repair puts back a deleted file; still one entry.
  ASSERT_TRUE(DeleteFileW(w(folder + u"\\tool.exe").c_str()));
  run = runToEnd(setup("1.1", L"/S /LOG=\"" + w(log) + L"\""), scratch.path());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, DWORD(kExitDone)) << fileText(log);
  EXPECT_NE(fileText(log).find("Repairing: QhVersions 1.1"), std::string::npos) << fileText(log);
  EXPECT_TRUE(exists(folder + u"\\tool.exe"));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, entry(u"1.0"), u"DisplayName"));
  EXPECT_TRUE(regString(HKEY_LOCAL_MACHINE, entry(u"1.1"), u"DisplayName"));

  // The wizard of 1.1 says on its Welcome page that it will repair; cancelled there.
  {
    const Process process(setup("1.1", L""), {}, kStepTimeout);
    ASSERT_TRUE(process.started());
    Driver driver(process.id(), 4 * kStepTimeout);
    ASSERT_TRUE(driver.attach()) << driver.error();
    EXPECT_TRUE(waitFor([&] { return driver.text(IDC_WELCOME_NOTE).value_or(L"").find(L"Setup will repair it") !=
                                     std::wstring::npos; },
                        kStepTimeout))
        << toUtf8(fromWide(driver.text(IDC_WELCOME_NOTE).value_or(L"<none>")));
    if (!uidriver::screenshot("unattended", "repair-welcome")) std::printf("(no screenshot: no display)\n");
    ASSERT_TRUE(driver.click(IDC_BUTTON1, false)) << driver.error();
    HWND box = nullptr;
    ASSERT_TRUE(driver.waitForDialog(box, kStepTimeout));
    ASSERT_TRUE(driver.answer(box, IDYES)) << driver.error();
  }

  // 1.0 silently over 1.1: refused with its own code, and nothing changes.
  auto snapshot = [&] {
    std::string all = exportKey(HKEY_LOCAL_MACHINE, entry(u"1.1"));
    for (const fs::path& file : filesUnder(folder)) all += file.string() + "=" + std::to_string(std::hash<std::string>{}(qh::test::readBytes(file))) + "\n";
    return all;
  };
  const std::string before = snapshot();
  run = runToEnd(setup("1.0", L"/S /LOG=\"" + w(log) + L"\""), scratch.path());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, DWORD(kExitDowngradeRefused)) << fileText(log);
  EXPECT_NE(fileText(log).find("Refused: QhVersions 1.1 is installed"), std::string::npos) << fileText(log);
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, entry(u"1.0"), u"DisplayName"));

  // /ALLOWDOWNGRADE lets it through.
  run = runToEnd(setup("1.0", L"/S /ALLOWDOWNGRADE /LOG=\"" + w(log) + L"\""), scratch.path());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, DWORD(kExitDone)) << fileText(log);
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, entry(u"1.0"), u"DisplayVersion"), text(u"1.0"));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, entry(u"1.1"), u"DisplayName"));
  EXPECT_TRUE(exists(folder + u"\\dropped.txt"));

  // The removal takes all of ours and leaves the other program's class and default.
  const text quiet = regString(HKEY_LOCAL_MACHINE, entry(u"1.0"), u"QuietUninstallString").value_or(u"<none>");
  run = runToEnd(w(quiet), fs::path());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, DWORD(kExitDone));
  EXPECT_FALSE(exists(folder));
  EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u".hidx", u""), text(u"QhOther.Document"));
  EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u"QhOther.Document\\shell\\open\\command", u""), otherCommand);
  EXPECT_FALSE(regString(HKEY_CLASSES_ROOT, u".hidx\\OpenWithProgids", u"QhCo.QhVersions.hidx"));
  EXPECT_FALSE(regString(HKEY_CLASSES_ROOT, u"QhCo.QhVersions.hidx\\shell\\open\\command", u""));
  EXPECT_FALSE(regString(HKEY_CLASSES_ROOT, u".hidn", u""));
  EXPECT_FALSE(regString(HKEY_CLASSES_ROOT, u"hidnfile\\shell\\open\\command", u""));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, capabilities, u"ApplicationName"));
  EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, u"Software\\RegisteredApplications", u"QhCo.QhVersions"));
  cleanUp();
}

}  // namespace
}  // namespace qh::installer

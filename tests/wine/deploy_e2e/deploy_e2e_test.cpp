// The example project as an end user receives it: one executable that the console builder made
// (run_deploy_e2e.sh deploys it before this program starts). Started here, it unpacks itself and
// runs setup.exe, whose wizard the UI driver walks to Finished with every group chosen; then the
// installed files, registry values, association and links are checked against the example's
// sources, and the unpacked copy must be gone once the installer has ended.
//
// The example's names are fixed (program "Acme Notes", key Software\Acme\Notes, extensions .acn
// and .memo), so whatever an installation leaves outside the scratch folders is removed before
// and after the run.
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "installer/installer_wizard.h"
#include "installer/ui/resource.h"
#include "installer/uninstall_registration.h"
#include "screenshot.h"
#include "shared/text.h"
#include "support/test_paths.h"
#include "support/windows_probe.h"
#include "uidriver.h"

namespace qh::installer {
namespace {

using qh::test::fromLinux;
using qh::test::shellFolder;
using qh::test::regString;
using qh::test::regDword;

namespace fs = std::filesystem;
using uidriver::Driver;
using uidriver::waitFor;

constexpr int kStepTimeout = 15000;
constexpr int kRunTimeout = 120000;

const text kProg = u"Acme Notes";
const text kVersion = u"1.0";
const text kSettingsKey = u"Software\\Acme\\Notes";

std::wstring w(const text& t) { return toWide(t); }

std::string contentOf(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) ? qh::test::readBytes(file) : std::string("<missing>");
}

// The first process that `parent` started under the name `exe`, or 0.
DWORD childProcess(DWORD parent, const wchar_t* exe) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
    const std::wstring name = fs::path(entry.szExeFile).filename().wstring();
    if (entry.th32ParentProcessID == parent && lstrcmpiW(name.c_str(), exe) == 0) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

// Everything the example's installation puts outside its folder, and the folder itself.
struct ExampleTraces {
  text root;        // the test's own top folder on drive C
  text menuFolder;  // the Start menu folder name typed on the Folder page

  void remove() const {
    std::error_code ec;
    fs::remove_all(fs::path(w(root)), ec);
    RegDeleteTreeW(HKEY_CURRENT_USER, w(kSettingsKey).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Acme");  // only when nothing else is left in it
    for (const wchar_t* ext : {L"acn", L"memo"}) {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L".") + ext).c_str());
      RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(ext) + L"file").c_str());
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, w(text(kUninstallKey) + kProg + u" v" + kVersion).c_str());
    for (const text& link : {kProg, text(u"reminders")}) {
      fs::remove(fs::path(w(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + link + u".lnk")), ec);
      fs::remove(fs::path(w(shellFolder(CSIDL_COMMON_STARTUP) + u"\\" + link + u".lnk")), ec);
    }
    fs::remove_all(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + menuFolder)), ec);
    // A run that failed before the folder name was typed leaves the default name.
    fs::remove_all(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + kProg)), ec);
  }
  ~ExampleTraces() { remove(); }
};

// A process the test started, or found, that must not outlive it: a failed walk leaves the
// installer open, and the package waits for its installer.
struct Running {
  HANDLE handle;
  ~Running() {
    if (!handle) return;
    if (WaitForSingleObject(handle, 0) == WAIT_TIMEOUT) {
      TerminateProcess(handle, 1);
      WaitForSingleObject(handle, kStepTimeout);
    }
    CloseHandle(handle);
  }
};

#define CLICK(id) ASSERT_TRUE(driver.click(id)) << driver.error()
#define TICK(id, on) ASSERT_TRUE(driver.tick(id, on)) << driver.error()
#define TYPE(id, value) ASSERT_TRUE(driver.type(id, value)) << driver.error()

TEST(DeployEndToEnd, TheExamplePackageUnpacksInstallsEveryGroupAndCleansUpAfterItself) {
  if (const char* reason = std::getenv("QH_DEPLOY_SKIP")) GTEST_SKIP() << reason;
  if (const char* error = std::getenv("QH_DEPLOY_ERROR")) FAIL() << error;
  const fs::path package = fromLinux(std::getenv("QH_DEPLOY_PACKAGE"));
  ASSERT_TRUE(!package.empty() && fs::is_regular_file(package))
      << "QH_DEPLOY_PACKAGE names no package; run this test through run_deploy_e2e.sh";
  const fs::path sources = qh::test::sourceDir() / "examples" / "acme-notes";

  const text id = toText(100000 + std::mt19937(std::random_device{}())() % 900000);
  const text root = u"C:\\QhDeployE2e" + id;
  const text folder = root + u"\\Acme Notes";
  const text menu = u"QhDeployE2e Menu " + id;
  const ExampleTraces traces{root, menu};
  traces.remove();  // what an earlier, interrupted run may have left

  // The package unpacks into the temporary folder; a fresh one shows that it leaves nothing.
  qh::test::ScratchDir temp("deploy-e2e-temp");
  SetEnvironmentVariableW(L"TMP", temp.path().c_str());
  SetEnvironmentVariableW(L"TEMP", temp.path().c_str());
  std::wstring command = L"\"" + package.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, temp.path().c_str(),
                             &startup, &process))
      << "cannot start " << package.string();
  CloseHandle(process.hThread);
  const Running packageProcess{process.hProcess};

  // The installer runs as a child of the package, from the folder the package unpacked.
  DWORD setupPid = 0;
  ASSERT_TRUE(waitFor([&] { return (setupPid = childProcess(process.dwProcessId, L"setup.exe")) != 0; }, 60000))
      << "the package started no setup.exe";
  const Running setup{OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, setupPid)};
  ASSERT_TRUE(setup.handle);
  Driver driver(setupPid, kStepTimeout);
  ASSERT_TRUE(driver.attach()) << driver.error();
  auto textOf = [&](int control) { return fromWide(driver.text(control).value_or(L"<no control>")); };
  auto onPage = [&](int index, int timeoutMs = kStepTimeout) {
    return waitFor([&] { return driver.page() == index; }, timeoutMs);
  };
  auto answerQuestion = [&](int button) {
    HWND box = nullptr;
    ASSERT_TRUE(driver.waitForDialog(box, kStepTimeout)) << "no question came";
    EXPECT_EQ(fromWide(Driver::messageText(box)), u"This folder does not currently exist, ok to create it?");
    ASSERT_TRUE(driver.answer(box, button)) << driver.error();
    ASSERT_TRUE(waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kStepTimeout));
  };
  const std::string shots = "deploy_e2e";
  auto photo = [&](const std::string& name) {
    if (!uidriver::screenshot(shots, name)) std::printf("(no screenshot %s)\n", name.c_str());
  };

  // Welcome: the details and the icon came through setup.ini and setup.ico.
  ASSERT_TRUE(onPage(page::Welcome));
  EXPECT_TRUE(waitFor([&] { return textOf(IDC_HEADING) == kProg + u" v" + kVersion + u" Setup"; }, kStepTimeout))
      << toUtf8(textOf(IDC_HEADING));
  EXPECT_NE(SendMessageW(driver.control(IDC_IMAGE1), STM_GETICON, 0, 0), 0);
  photo("00-welcome");
  CLICK(IDC_BUTTON2);

  // License: the example's own licence text.
  ASSERT_TRUE(onPage(page::License));
  EXPECT_EQ(textOf(IDC_MEMO1).substr(0, 28), u"ACME NOTES LICENCE AGREEMENT");
  TICK(IDC_CHECKBOX1, true);
  photo("01-license");
  CLICK(IDC_BUTTON2);

  // Location: the company and program name make the default; a folder of the test's own.
  ASSERT_TRUE(onPage(page::Location));
  const text proposed = textOf(IDC_DIRECTORYEDIT1);
  // The program-files folder the system gives a program of setup.exe's bitness (this test is
  // built like it): "Program Files (x86)" for the 32-bit one on 64-bit Windows.
  EXPECT_TRUE(equalsNoCase(proposed, shellFolder(CSIDL_PROGRAM_FILES) + u"\\Acme\\Acme Notes")) << toUtf8(proposed);
  TYPE(IDC_DIRECTORYEDIT1, w(folder));
  CLICK(IDC_BUTTON2);
  ASSERT_NO_FATAL_FAILURE(answerQuestion(IDYES));

  // Type: the two optional groups, everything chosen.
  ASSERT_TRUE(onPage(page::Type));
  EXPECT_EQ(textOf(IDC_GROUP_FIRST), u"Sample notes");
  EXPECT_EQ(textOf(IDC_GROUP_FIRST + 1), u"Daily reminder");
  EXPECT_FALSE(driver.visible(IDC_GROUP_FIRST + 2).value_or(true));
  EXPECT_TRUE(driver.checked(IDC_RADIOBUTTON3).value_or(false));
  photo("03-type");
  CLICK(IDC_BUTTON2);

  ASSERT_TRUE(onPage(page::Folder));
  TYPE(IDC_EDIT1, w(menu));
  CLICK(IDC_BUTTON2);

  // Associations: both of the example's extensions, kept ticked.
  ASSERT_TRUE(onPage(page::Associations));
  EXPECT_EQ(textOf(IDC_ACHECK_FIRST), u".acn");
  EXPECT_EQ(textOf(IDC_ACHECK_FIRST + 1), u".memo");
  EXPECT_FALSE(driver.visible(IDC_ACHECK_FIRST + 2).value_or(true));
  EXPECT_TRUE(driver.checked(IDC_ACHECK_FIRST).value_or(false) && driver.checked(IDC_ACHECK_FIRST + 1).value_or(false));
  photo("05-associations");
  CLICK(IDC_BUTTON2);

  ASSERT_TRUE(onPage(page::Summary));
  EXPECT_EQ(textOf(IDC_SUMMARY_FOLDER), folder);
  EXPECT_EQ(textOf(IDC_SUMMARY_TYPE), u"Full Installation");
  EXPECT_EQ(textOf(IDC_SUMMARY_STARTMENU), menu);
  photo("06-summary");
  ASSERT_TRUE(driver.click(IDC_BUTTON2, false));

  ASSERT_TRUE(onPage(page::Finished, kRunTimeout));
  EXPECT_EQ(textOf(IDC_LABEL24), u"") << "the install run reported a problem";
  EXPECT_TRUE(driver.visible(IDC_CHECKBOX6).value_or(false));
  photo("08-finished");
  CLICK(IDC_BUTTON2);

  // The installer ends, then the package: with the installer's exit code, its unpacked copy gone.
  EXPECT_EQ(WaitForSingleObject(setup.handle, kStepTimeout), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, kStepTimeout), WAIT_OBJECT_0) << "the package did not end";
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, DWORD(0));
  EXPECT_TRUE(fs::is_empty(temp.path())) << "the package left its unpacked files";

  // Every file of every group, each in its sub folder, as the example has it.
  const fs::path installed(w(folder));
  const std::pair<const char*, fs::path> files[] = {
      {"notes.exe", sources / "files" / "notes.exe"},
      {"readme.txt", sources / "files" / "readme.txt"},
      {"docs/manual.txt", sources / "files" / "docs" / "manual.txt"},
      {"samples/welcome.acn", sources / "files" / "samples" / "welcome.acn"},
      {"samples/shopping.memo", sources / "files" / "samples" / "shopping.memo"},
      {"reminders.acn", sources / "files" / "reminders.acn"},
  };
  for (const auto& [name, source] : files) {
    SCOPED_TRACE(name);
    const std::string expected = qh::test::readBytes(source);
    ASSERT_FALSE(expected.empty());
    const std::string got = contentOf(installed / name);
    EXPECT_TRUE(got == expected) << (got == "<missing>" ? "not installed" : "differs from the example's file");
  }
  EXPECT_EQ(contentOf(installed / "setup.ico"), qh::test::readBytes(sources / "notes.ico"));
  EXPECT_NE(contentOf(installed / "setup.ini"), "<missing>");

  // The three registry values, with their types.
  EXPECT_EQ(regString(HKEY_CURRENT_USER, kSettingsKey, u"Font"), text(u"Consolas"));
  EXPECT_EQ(regDword(HKEY_CURRENT_USER, kSettingsKey, u"WordWrap"), DWORD(1));
  EXPECT_EQ(regDword(HKEY_CURRENT_USER, kSettingsKey, u"FontSize"), DWORD(11));

  // A note opens with the installed program; the links and the uninstall entry are in place.
  const text open = regString(HKEY_CLASSES_ROOT, u"acnfile\\shell\\open\\command", u"").value_or(u"<none>");
  EXPECT_EQ(open.rfind(u"\"" + folder + u"\\notes.exe\" ", 0), 0u) << toUtf8(open);
  EXPECT_TRUE(regString(HKEY_CLASSES_ROOT, u".memo", u"").has_value());
  EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + kProg + u" v" + kVersion, u"DisplayName"),
            kProg);
  std::error_code ec;
  EXPECT_TRUE(fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + kProg + u".lnk")), ec));
  EXPECT_TRUE(fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_STARTUP) + u"\\reminders.lnk")), ec));
  EXPECT_TRUE(fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + menu + u"\\" + kProg + u".lnk")), ec));
}

}  // namespace
}  // namespace qh::installer

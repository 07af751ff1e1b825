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
#include "base/text.h"
#include "support/test_paths.h"
#include "support/windows_probe.h"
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

constexpr int kRunTimeout = 120000;

const text kProg = u"Acme Notes";
const text kVersion = u"1.0";
const text kSettingsKey = u"Software\\Acme\\Notes";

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

#define CLICK(id) ASSERT_TRUE(driver.click(id)) << driver.error()
#define TICK(id, on) ASSERT_TRUE(driver.tick(id, on)) << driver.error()
#define TYPE(id, value) ASSERT_TRUE(driver.type(id, value)) << driver.error()

// The package started, its installer walked page by page, and what the installation left. The
// members are declared in the order they are needed, so they go in the reverse: the installer
// and the package end before the temporary folder and the installation's traces go.
class ExampleWalk {
 public:
  explicit ExampleWalk(fs::path packageFile) : package(std::move(packageFile)) { traces.remove(); }

  // The package unpacks into the temporary folder; a fresh one shows that it leaves nothing.
  // The installer runs as a child of the package, from the folder the package unpacked.
  void startPackage() {
    SetEnvironmentVariableW(L"TMP", temp.path().c_str());
    SetEnvironmentVariableW(L"TEMP", temp.path().c_str());
    packageProcess.emplace(L"\"" + package.wstring() + L"\"", temp.path());
    ASSERT_TRUE(packageProcess->started()) << "cannot start " << package.string();
    DWORD setupPid = 0;
    ASSERT_TRUE(waitFor([&] { return (setupPid = childProcess(packageProcess->id(), L"setup.exe")) != 0; }, 60000))
        << "the package started no setup.exe";
    setup.emplace(setupPid);
    ASSERT_TRUE(setup->started());
    driver = Driver(setupPid, kStepTimeout);
    ASSERT_TRUE(driver.attach()) << driver.error();
  }

  // The details and the icon came through setup.ini and setup.ico.
  void welcome() {
    ASSERT_TRUE(onPage(page::Welcome));
    EXPECT_TRUE(waitFor([&] { return textOf(IDC_HEADING) == kProg + u" v" + kVersion + u" Setup"; }, kStepTimeout))
        << toUtf8(textOf(IDC_HEADING));
    EXPECT_NE(SendMessageW(driver.control(IDC_IMAGE1), STM_GETICON, 0, 0), 0);
    photo("00-welcome");
    CLICK(IDC_BUTTON2);
  }

  // The example's own licence text.
  void license() {
    ASSERT_TRUE(onPage(page::License));
    EXPECT_EQ(textOf(IDC_MEMO1).substr(0, 28), u"ACME NOTES LICENCE AGREEMENT");
    TICK(IDC_CHECKBOX1, true);
    photo("01-license");
    CLICK(IDC_BUTTON2);
  }

  // The company and program name make the default; a folder of the test's own.
  void location() {
    ASSERT_TRUE(onPage(page::Location));
    const text proposed = textOf(IDC_DIRECTORYEDIT1);
    // The program-files folder the system gives a program of setup.exe's bitness (this test is
    // built like it): "Program Files (x86)" for the 32-bit one on 64-bit Windows.
    EXPECT_TRUE(equalsNoCase(proposed, shellFolder(CSIDL_PROGRAM_FILES) + u"\\Acme\\Acme Notes")) << toUtf8(proposed);
    TYPE(IDC_DIRECTORYEDIT1, w(folder));
    CLICK(IDC_BUTTON2);
    HWND box = nullptr;
    ASSERT_TRUE(driver.waitForDialog(box, kStepTimeout)) << "no question came";
    EXPECT_EQ(fromWide(Driver::messageText(box)), u"This folder does not currently exist, ok to create it?");
    ASSERT_TRUE(driver.answer(box, IDYES)) << driver.error();
    ASSERT_TRUE(waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kStepTimeout));
  }

  // The two optional groups, everything chosen.
  void type() {
    ASSERT_TRUE(onPage(page::Type));
    EXPECT_EQ(textOf(IDC_GROUP_FIRST), u"Sample notes");
    EXPECT_EQ(textOf(IDC_GROUP_FIRST + 1), u"Daily reminder");
    EXPECT_FALSE(driver.visible(IDC_GROUP_FIRST + 2).value_or(true));
    EXPECT_TRUE(driver.checked(IDC_RADIOBUTTON3).value_or(false));
    photo("03-type");
    CLICK(IDC_BUTTON2);
  }

  void startMenuFolder() {
    ASSERT_TRUE(onPage(page::Folder));
    TYPE(IDC_EDIT1, w(menu));
    CLICK(IDC_BUTTON2);
  }

  // Both of the example's extensions, kept ticked.
  void associations() {
    ASSERT_TRUE(onPage(page::Associations));
    EXPECT_EQ(textOf(IDC_ACHECK_FIRST), u".acn");
    EXPECT_EQ(textOf(IDC_ACHECK_FIRST + 1), u".memo");
    EXPECT_FALSE(driver.visible(IDC_ACHECK_FIRST + 2).value_or(true));
    EXPECT_TRUE(driver.checked(IDC_ACHECK_FIRST).value_or(false) &&
                driver.checked(IDC_ACHECK_FIRST + 1).value_or(false));
    photo("05-associations");
    CLICK(IDC_BUTTON2);
  }

  void summary() {
    ASSERT_TRUE(onPage(page::Summary));
    EXPECT_EQ(textOf(IDC_SUMMARY_FOLDER), folder);
    EXPECT_EQ(textOf(IDC_SUMMARY_TYPE), u"Full Installation");
    EXPECT_EQ(textOf(IDC_SUMMARY_STARTMENU), menu);
    photo("06-summary");
    ASSERT_TRUE(driver.click(IDC_BUTTON2, false));
  }

  void finished() {
    ASSERT_TRUE(onPage(page::Finished, kRunTimeout));
    EXPECT_EQ(textOf(IDC_LABEL24), u"") << "the install run reported a problem";
    EXPECT_TRUE(driver.visible(IDC_CHECKBOX6).value_or(false));
    photo("08-finished");
    CLICK(IDC_BUTTON2);
  }

  // The installer ends, then the package: with the installer's exit code, its unpacked copy gone.
  void packageEnds() {
    EXPECT_TRUE(setup->exitCode(kStepTimeout).has_value());
    const std::optional<DWORD> exitCode = packageProcess->exitCode(kStepTimeout);
    ASSERT_TRUE(exitCode) << "the package did not end";
    EXPECT_EQ(*exitCode, DWORD(0));
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the package left its unpacked files";
  }

  // Every file of every group, each in its sub folder, as the example has it.
  void filesInstalled() {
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
  }

  // The three registry values with their types; a note opens with the installed program; the
  // links and the uninstall entry are in place.
  void registryAndLinks() {
    EXPECT_EQ(regString(HKEY_CURRENT_USER, kSettingsKey, u"Font"), text(u"Consolas"));
    EXPECT_EQ(regDword(HKEY_CURRENT_USER, kSettingsKey, u"WordWrap"), DWORD(1));
    EXPECT_EQ(regDword(HKEY_CURRENT_USER, kSettingsKey, u"FontSize"), DWORD(11));
    const text open = regString(HKEY_CLASSES_ROOT, u"acnfile\\shell\\open\\command", u"").value_or(u"<none>");
    EXPECT_EQ(open.rfind(u"\"" + folder + u"\\notes.exe\" ", 0), 0u) << toUtf8(open);
    EXPECT_TRUE(regString(HKEY_CLASSES_ROOT, u".memo", u"").has_value());
    EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + kProg + u" v" + kVersion, u"DisplayName"),
              kProg);
    std::error_code ec;
    EXPECT_TRUE(fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + kProg + u".lnk")), ec));
    EXPECT_TRUE(fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_STARTUP) + u"\\reminders.lnk")), ec));
    EXPECT_TRUE(
        fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + menu + u"\\" + kProg + u".lnk")), ec));
  }

 private:
  text textOf(int control) { return fromWide(driver.text(control).value_or(L"<no control>")); }
  bool onPage(int index, int timeoutMs = kStepTimeout) {
    return waitFor([&] { return driver.page() == index; }, timeoutMs);
  }
  void photo(const std::string& name) {
    if (!uidriver::screenshot("deploy_e2e", name)) std::printf("(no screenshot %s)\n", name.c_str());
  }

  const fs::path package;
  const fs::path sources = qh::test::sourceDir() / "examples" / "acme-notes";
  const text id = toText(100000 + std::mt19937(std::random_device{}())() % 900000);
  const text root = u"C:\\QhDeployE2e" + id;
  const text folder = root + u"\\Acme Notes";
  const text menu = u"QhDeployE2e Menu " + id;
  const ExampleTraces traces{root, menu};
  qh::test::ScratchDir temp{"deploy-e2e-temp"};
  std::optional<Process> packageProcess;
  std::optional<Process> setup;
  Driver driver;
};

TEST(DeployEndToEnd, TheExamplePackageUnpacksInstallsEveryGroupAndCleansUpAfterItself) {
  if (const char* reason = std::getenv("QH_DEPLOY_SKIP")) GTEST_SKIP() << reason;
  if (const char* error = std::getenv("QH_DEPLOY_ERROR")) FAIL() << error;
  const fs::path package = fromLinux(std::getenv("QH_DEPLOY_PACKAGE"));
  ASSERT_TRUE(!package.empty() && fs::is_regular_file(package))
      << "QH_DEPLOY_PACKAGE names no package; run this test through run_deploy_e2e.sh";

  ExampleWalk walk(package);
  runSteps(walk, {{"the package starts its installer", &ExampleWalk::startPackage},
                  {"Welcome", &ExampleWalk::welcome},
                  {"License", &ExampleWalk::license},
                  {"Location", &ExampleWalk::location},
                  {"Type", &ExampleWalk::type},
                  {"Folder", &ExampleWalk::startMenuFolder},
                  {"Associations", &ExampleWalk::associations},
                  {"Summary", &ExampleWalk::summary},
                  {"Finished", &ExampleWalk::finished},
                  {"the installer and the package end", &ExampleWalk::packageEnds},
                  {"every file is installed", &ExampleWalk::filesInstalled},
                  {"registry values, association and links", &ExampleWalk::registryAndLinks}});
}

}  // namespace
}  // namespace qh::installer

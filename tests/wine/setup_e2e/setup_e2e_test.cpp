// setup.exe end to end: a deployment folder made here (setup.ini from the installer's writer,
// setup.qhs from the ZIP writer), the real program started on the test display and walked
// through its pages with the UI driver, then what landed on disk, in the registry and as links.
// Every page is photographed into the build folder for a person to look at.
//
// Each test uses its own program name, installation folder and registry keys, and removes what
// its installation left, so the Wine prefix stays usable for the next.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "archive/zip_writer.h"
#include "installer/installer_wizard.h"
#include "builder/deploy/setup_ini_mapping.h"
#include "installer/setup_config.h"
#include "installer/ui/resource.h"
#include "installer/uninstall_registration.h"
#include "installer/wizard_texts.h"
#include "platform/win32/win32_os.h"
#include "screenshot.h"
#include "shared/text_fields.h"
#include "shared/text_file.h"
#include "support/test_paths.h"
#include "support/windows_probe.h"
#include "uidriver.h"
#include "wine/support/e2e.h"

namespace qh::installer {
namespace {

using qh::test::shellFolder;
using qh::test::regString;
using namespace qh::test::e2e;

namespace fs = std::filesystem;
using uidriver::Driver;
using uidriver::waitFor;

constexpr int kRunTimeout = 120000;

// Runs the console driver uidriver.exe with `arguments` against process `pid`; its exit code
// and what it printed.
std::pair<DWORD, std::string> runDriverProgram(DWORD pid, const std::wstring& arguments) {
  const fs::path path = fromEnv("QH_UIDRIVER_EXE");
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (path.empty() || !CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {DWORD(-1), "no driver program"};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = L"\"" + path.wstring() + L"\" --pid " + std::to_wstring(pid) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  std::string output;
  char buffer[512];
  DWORD n = 0;
  while (started && ReadFile(readEnd, buffer, sizeof(buffer), &n, nullptr) && n > 0) output.append(buffer, n);
  CloseHandle(readEnd);
  if (!started) return {DWORD(-1), "not started"};
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return {code, output};
}

text randomId() {
  std::mt19937 random(std::random_device{}());
  return toText(100000 + random() % 900000);
}

// The installation folder setup.exe first offers: the program-files folder the system gives a
// program of its bitness (this test is built like setup.exe, so a 32-bit pair on 64-bit Windows
// both get "Program Files (x86)"), in lower case with its first four characters in capitals.
text offeredProgramFiles() {
  text folder = asciiLower(shellFolder(CSIDL_PROGRAM_FILES));
  for (size_t i = 0; i < 4 && i < folder.size(); ++i)
    if (folder[i] >= u'a' && folder[i] <= u'z') folder[i] = char16_t(folder[i] - u'a' + u'A');
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

// A deployment folder as the builder leaves it, and the installer started from it.
class SetupRun {
 public:
  SetupRun(const std::string& name) : scratch_(name), deploy_(scratch_.path() / "deploy") {}

  // Writes setup.ini, setup.qhs from `payload` (name, content), setup.exe, and the icon and
  // licence when given.
  void deploy(const builder::Project& project, const std::vector<std::pair<text, std::string>>& payload,
              bool icon, const std::vector<text>& agreement) {
    fs::create_directories(deploy_);
    ASSERT_TRUE(builder::deploy::writeSetupIni(os_, fromWide(deploy_.wstring()) + u"\\setup.ini", project));
    std::vector<zip::WriteEntry> entries;
    for (const auto& [name, content] : payload) {
      const fs::path source = scratch_.path() / "payload" / fs::path(w(name));
      qh::test::writeBytes(source, content);
      entries.push_back({source, name});
    }
    const Result<> written = zip::writeArchive(deploy_ / "setup.qhs", entries);
    ASSERT_TRUE(written.ok()) << toUtf8(written.error());
    ASSERT_FALSE(setupExe().empty()) << "QH_SETUP_EXE names no setup.exe";
    fs::copy_file(setupExe(), deploy_ / "setup.exe", fs::copy_options::overwrite_existing);
    if (icon)
      fs::copy_file(qh::test::sourceDir() / "src" / "installer" / "ui" / "setup.ico", deploy_ / "setup.ico",
                    fs::copy_options::overwrite_existing);
    if (!agreement.empty()) {
      ASSERT_TRUE(writeTextFile(os_, fromWide((deploy_ / "agreement.txt").wstring()), agreement));
    }
  }

  // Starts setup.exe with `arguments` and waits for its window (and for start-up, unless it
  // is expected to fail).
  void start(const std::wstring& arguments = L"", bool waitForStartUp = true) {
    std::wstring command = L"\"" + (deploy_ / "setup.exe").wstring() + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    process_.emplace(command, deploy_);
    ASSERT_TRUE(process_->started());
    driver_ = Driver(process_->id(), kStepTimeout);
    ASSERT_TRUE(driver_.attach()) << driver_.error();
    // Start-up has run once the heading band shows the setup's heading. (The driver's clicks
    // are sent messages, which could overtake the window's own posted start-up; a person's
    // clicks cannot.)
    if (waitForStartUp) {
      ASSERT_TRUE(waitFor([&] { return !driver_.text(IDC_HEADING).value_or(L"").empty(); }, kStepTimeout));
    }
  }

  // The exit code once the program has ended, or nothing while it runs on.
  std::optional<DWORD> exitCode(int timeoutMs) { return process_ ? process_->exitCode(timeoutMs) : std::nullopt; }

  bool onPage(int index, int timeoutMs = kStepTimeout) {
    return waitFor([&] { return driver_.page() == index; }, timeoutMs);
  }

  text textOf(int id) { return fromWide(driver_.text(id).value_or(L"<no control>")); }
  bool enabled(int id) { return driver_.enabled(id).value_or(false); }
  bool visible(int id) { return driver_.visible(id).value_or(false); }
  bool checked(int id) { return driver_.checked(id).value_or(false); }

  // The open message box's text once it appears; empty when none came.
  text messageBox() {
    HWND box = nullptr;
    if (!driver_.waitForDialog(box, kStepTimeout)) return text();
    box_ = box;
    return fromWide(Driver::messageText(box));
  }
  void answer(int button) {
    ASSERT_TRUE(box_);
    ASSERT_TRUE(driver_.answer(box_, button)) << driver_.error();
    ASSERT_TRUE(waitFor([&] { return !IsWindow(box_) || !IsWindowVisible(box_); }, kStepTimeout));
    box_ = nullptr;
  }

  void photo(const std::string& folder, const std::string& name) {
    if (!uidriver::screenshot(folder, name)) std::printf("(no screenshot %s: no display or no import)\n", name.c_str());
  }

  Driver& driver() { return driver_; }
  const fs::path& deployFolder() const { return deploy_; }

 private:
  qh::test::ScratchDir scratch_;
  fs::path deploy_;
  Win32Os os_;
  std::optional<Process> process_;
  Driver driver_;
  HWND box_ = nullptr;
};

#define CLICK(run, id) ASSERT_TRUE((run).driver().click(id)) << (run).driver().error()
#define TICK(run, id, on) ASSERT_TRUE((run).driver().tick(id, on)) << (run).driver().error()
#define TYPE(run, id, value) ASSERT_TRUE((run).driver().type(id, value)) << (run).driver().error()

// True when the controls stand in these columns: each column's controls share their left edge
// and go down in order, the columns go right in order and all start at the same height.
bool inColumns(const Driver& driver, const std::vector<std::vector<int>>& columns) {
  LONG previousLeft = LONG_MIN, top = LONG_MIN;
  for (const std::vector<int>& column : columns) {
    const std::optional<RECT> first = driver.rect(column.front());
    if (!first || first->left <= previousLeft || (top != LONG_MIN && first->top != top)) return false;
    top = first->top;
    previousLeft = first->left;
    LONG previousTop = LONG_MIN;
    for (int id : column) {
      const std::optional<RECT> r = driver.rect(id);
      if (!r || r->left != first->left || r->top <= previousTop) return false;
      previousTop = r->top;
    }
  }
  return true;
}

// Removes what an installation leaves outside the scratch folder.
struct InstallTraces {
  text folder;  // the test's own top folder on drive C
  text progName, version, registryKey, extension, menuFolder;
  ~InstallTraces() {
    std::error_code ec;
    fs::remove_all(fs::path(w(folder)), ec);
    RegDeleteTreeW(HKEY_CURRENT_USER, w(registryKey).c_str());
    if (!extension.empty()) {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, w(u"." + extension).c_str());
      RegDeleteTreeW(HKEY_CLASSES_ROOT, w(extension + u"file").c_str());
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, w(text(kUninstallKey) + progName + u" v" + version).c_str());
    fs::remove(fs::path(w(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + progName + u".lnk")), ec);
    fs::remove_all(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + menuFolder)), ec);
    // A test that failed before its folder name was typed leaves the default name.
    fs::remove_all(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + progName)), ec);
  }
};

// The fullest install a person can make: every page visited with its choices tried, the chosen
// groups installed with their registry value, association and links, and the installation
// removed again through its uninstall entry.
class FullInstall {
 public:
  FullInstall() {
    project.company = u"Acme";
    project.progName = prog;
    project.version = u"1.0";
    project.feedback = u"feedback@example.com";
    project.groups = {u"Minimal", u"Manuals", u"Samples"};
    project.files = {u"Minimal: C:\\build\\editor.exe (desktop)", u"Manuals: C:\\build\\manual.txt,docs (copy)",
                     u"Samples: C:\\build\\sample.dat (copy)"};
    project.registry = {u"HKEY_CURRENT_USER\\Software\\QhE2e" + id + u"\\Colour= blue (string)"};
    project.associations = {u"." + ext + u" > editor.exe"};
  }

  void deployAndStart() {
    ASSERT_NO_FATAL_FAILURE(run.deploy(project,
                                       {{u"editor.exe", "editor " + toUtf8(id)}, {u"manual.txt", "manual"},
                                        {u"sample.dat", "sample"}},
                                       true, {u"LICENCE OF ACME " + id, u"", u"Use it kindly."}));
    ASSERT_NO_FATAL_FAILURE(run.start());
  }

  // The heading band, the welcome line and the icon beside the program.
  void welcome() {
    ASSERT_TRUE(run.onPage(page::Welcome));
    EXPECT_TRUE(waitFor([&] { return run.textOf(IDC_HEADING) == prog + u" v1.0 Setup"; }, kStepTimeout));
    EXPECT_EQ(run.textOf(IDC_WELCOME_LINE), u"Welcome to the " + prog + u" setup program.");
    EXPECT_EQ(run.textOf(IDC_WELCOME_BODY), texts::kWelcomeBody);
    EXPECT_TRUE(run.visible(IDC_IMAGE1));
    EXPECT_NE(SendMessageW(run.driver().control(IDC_IMAGE1), STM_GETICON, 0, 0), 0);
    EXPECT_EQ(fromWide(Driver::windowCaption(run.driver().wizard())), texts::kWindowCaption);
    EXPECT_FALSE(run.enabled(IDC_BUTTON3));
    EXPECT_TRUE(run.enabled(IDC_BUTTON2));
    run.photo(shots, "00-welcome");
    CLICK(run, IDC_BUTTON2);
  }

  // The agreement beside the program, with the keyboard on it; Next follows the box.
  void license() {
    ASSERT_TRUE(run.onPage(page::License));
    EXPECT_EQ(run.driver().focused(), run.driver().control(IDC_MEMO1));
    EXPECT_EQ(run.textOf(IDC_MEMO1), u"LICENCE OF ACME " + id + u"\r\n\r\nUse it kindly.");
    EXPECT_FALSE(run.enabled(IDC_BUTTON2));
    EXPECT_FALSE(run.driver().click(IDC_BUTTON2));  // a disabled button cannot be pressed
    TICK(run, IDC_CHECKBOX1, true);
    EXPECT_TRUE(run.enabled(IDC_BUTTON2));
    TICK(run, IDC_CHECKBOX1, false);
    EXPECT_FALSE(run.enabled(IDC_BUTTON2));
    TICK(run, IDC_CHECKBOX1, true);
    run.photo(shots, "01-license");
    CLICK(run, IDC_BUTTON2);
  }

  // A new folder: the question is asked, No stays, Yes goes on.
  void location() {
    ASSERT_TRUE(run.onPage(page::Location));
    EXPECT_EQ(run.textOf(IDC_DIRECTORYEDIT1), offeredProgramFiles() + u"Acme\\" + prog);
    TYPE(run, IDC_DIRECTORYEDIT1, w(folder));
    run.photo(shots, "02-location");
    CLICK(run, IDC_BUTTON2);
    EXPECT_EQ(run.messageBox(), u"This folder does not currently exist, ok to create it?");
    run.photo(shots, "02-location-question");
    ASSERT_NO_FATAL_FAILURE(run.answer(IDNO));
    EXPECT_EQ(run.driver().page(), page::Location);
    CLICK(run, IDC_BUTTON2);
    EXPECT_EQ(run.messageBox(), u"This folder does not currently exist, ok to create it?");
    ASSERT_NO_FATAL_FAILURE(run.answer(IDYES));
  }

  // Full is preselected; Minimal clears and locks; Custom unlocks; one group is chosen.
  void type() {
    ASSERT_TRUE(run.onPage(page::Type));
    const int manuals = IDC_GROUP_FIRST, samples = IDC_GROUP_FIRST + 1;
    EXPECT_TRUE(run.checked(IDC_RADIOBUTTON3));
    EXPECT_EQ(run.textOf(manuals), u"Manuals");
    EXPECT_EQ(run.textOf(samples), u"Samples");
    EXPECT_TRUE(run.visible(samples));
    EXPECT_FALSE(run.visible(IDC_GROUP_FIRST + 2));
    EXPECT_TRUE(run.checked(IDC_CHECKBOX8) && !run.enabled(IDC_CHECKBOX8));
    EXPECT_TRUE(run.checked(manuals) && !run.enabled(manuals));
    CLICK(run, IDC_RADIOBUTTON2);
    EXPECT_FALSE(run.checked(manuals) || run.checked(samples) || run.enabled(manuals));
    CLICK(run, IDC_RADIOBUTTON1);
    EXPECT_TRUE(run.enabled(manuals) && !run.checked(manuals));
    TICK(run, manuals, true);
    // Two columns: the required box and groups 1 to 5 on the left, groups 6 to 10 on the right.
    EXPECT_TRUE(inColumns(run.driver(), {{IDC_CHECKBOX8, IDC_GROUP_FIRST, IDC_GROUP_FIRST + 1, IDC_GROUP_FIRST + 2,
                                          IDC_GROUP_FIRST + 3, IDC_GROUP_FIRST + 4},
                                         {IDC_GROUP_FIRST + 5, IDC_GROUP_FIRST + 6, IDC_GROUP_FIRST + 7,
                                          IDC_GROUP_FIRST + 8, IDC_GROUP_FIRST + 9}}));
    run.photo(shots, "03-type");
    CLICK(run, IDC_BUTTON2);
  }

  // The Start menu folder is the program name until typed over.
  void startMenuFolder() {
    ASSERT_TRUE(run.onPage(page::Folder));
    EXPECT_EQ(run.textOf(IDC_EDIT1), prog);
    EXPECT_TRUE(run.checked(IDC_CHECKBOX9));
    TYPE(run, IDC_EDIT1, w(menu));
    run.photo(shots, "04-folder");
    CLICK(run, IDC_BUTTON2);
  }

  // One box, Select None and Select All; Back and Next pass through the page.
  void associations() {
    ASSERT_TRUE(run.onPage(page::Associations));
    EXPECT_EQ(run.textOf(IDC_ASSOCIATION_PROMPT), u"Select files you would like to associate with " + prog);
    EXPECT_EQ(run.textOf(IDC_ACHECK_FIRST), u"." + ext);
    EXPECT_FALSE(run.visible(IDC_ACHECK_FIRST + 1));
    CLICK(run, IDC_BUTTON4);
    EXPECT_FALSE(run.checked(IDC_ACHECK_FIRST));
    CLICK(run, IDC_BUTTON5);
    EXPECT_TRUE(run.checked(IDC_ACHECK_FIRST));
    // Five columns of 6, 6, 6, 5 and 5 boxes, filled top to bottom (hidden boxes keep their place).
    std::vector<std::vector<int>> columns;
    for (int first = 0, c = 0; c < 5; first += c < 3 ? 6 : 5, ++c) {
      columns.emplace_back();
      for (int i = 0; i < (c < 3 ? 6 : 5); ++i) columns.back().push_back(IDC_ACHECK_FIRST + first + i);
    }
    EXPECT_TRUE(inColumns(run.driver(), columns));
    run.photo(shots, "05-associations");
    CLICK(run, IDC_BUTTON3);
    ASSERT_TRUE(run.onPage(page::Folder));
    CLICK(run, IDC_BUTTON2);
    ASSERT_TRUE(run.onPage(page::Associations));
    CLICK(run, IDC_BUTTON2);
  }

  // Summary, Install (caught at work when it lasts long enough), then Finished with nothing to
  // warn about.
  void summaryAndInstall() {
    ASSERT_TRUE(run.onPage(page::Summary));
    EXPECT_EQ(run.textOf(IDC_SUMMARY_FOLDER), folder);
    EXPECT_EQ(run.textOf(IDC_SUMMARY_TYPE), u"Custom Installation");
    EXPECT_EQ(run.textOf(IDC_SUMMARY_STARTMENU), menu);
    EXPECT_EQ(run.textOf(IDC_SUMMARY_DESKTOP), u"Yes");
    run.photo(shots, "06-summary");
    ASSERT_TRUE(run.driver().click(IDC_BUTTON2, false));
    if (run.onPage(page::Install, 5000)) run.photo(shots, "07-install");
  }

  void finished() {
    ASSERT_TRUE(run.onPage(page::Finished, kRunTimeout));
    EXPECT_EQ(run.driver().progress(IDC_PROGRESSBAR2), 100);
    EXPECT_EQ(run.textOf(IDC_LABEL24), u"");
    EXPECT_EQ(run.textOf(IDC_BUTTON2), u"Finish");
    EXPECT_FALSE(run.enabled(IDC_BUTTON1));
    EXPECT_FALSE(run.enabled(IDC_BUTTON3));
    EXPECT_TRUE(run.visible(IDC_CHECKBOX6));
    EXPECT_FALSE(run.checked(IDC_CHECKBOX6));
    run.photo(shots, "08-finished");
    CLICK(run, IDC_BUTTON2);
    EXPECT_EQ(run.exitCode(kStepTimeout), DWORD(0));
  }

  // The chosen groups only, the registry value, the association, the links and the uninstall
  // entry.
  void whatLanded() {
    EXPECT_EQ(content(folder + u"\\editor.exe"), "editor " + toUtf8(id));
    EXPECT_EQ(content(folder + u"\\docs\\manual.txt"), "manual");
    EXPECT_EQ(content(folder + u"\\sample.dat"), "<missing>");
    EXPECT_NE(content(folder + u"\\setup.ini"), "<missing>");
    EXPECT_EQ(regString(HKEY_CURRENT_USER, u"Software\\QhE2e" + id, u"Colour"), text(u"blue"));
    // The command starts the installed program with the document (however the document is quoted).
    const text command = regString(HKEY_CLASSES_ROOT, ext + u"file\\shell\\open\\command", u"").value_or(u"<none>");
    EXPECT_EQ(command.rfind(u"\"" + folder + u"\\editor.exe\" ", 0), 0u) << toUtf8(command);
    EXPECT_EQ(regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + prog + u" v1.0", u"DisplayName"), prog);
    std::error_code ec;
    EXPECT_TRUE(fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + prog + u".lnk")), ec));
    EXPECT_TRUE(
        fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + menu + u"\\" + prog + u".lnk")), ec));
  }

  // The uninstall entry's command line removes it again: Un-Welcome, Un-Feedback, Un-Install,
  // Un-Finished.
  void uninstall() {
    const text command = regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + prog + u" v1.0", u"UninstallString")
                             .value_or(u"<none>");
    const size_t flag = command.find(u"/uninstall:");
    ASSERT_NE(flag, text::npos) << toUtf8(command);
    SetupRun& removal = removal_.emplace("setup-e2e-removal");
    fs::create_directories(removal.deployFolder());
    fs::copy_file(setupExe(), removal.deployFolder() / "setup.exe");
    ASSERT_NO_FATAL_FAILURE(removal.start(w(command.substr(flag))));
    ASSERT_TRUE(removal.onPage(page::UnWelcome));
    EXPECT_TRUE(waitFor([&] { return removal.textOf(IDC_HEADING) == prog + u" v1.0 Uninstall"; }, kStepTimeout));
    EXPECT_FALSE(removal.enabled(IDC_BUTTON3));
    removal.photo(shots, "09-unwelcome");
    CLICK(removal, IDC_BUTTON2);
    ASSERT_TRUE(removal.onPage(page::UnFeedback));
    TYPE(removal, IDC_MEMO2, L"Worked well.");
    removal.photo(shots, "10-unfeedback");
    CLICK(removal, IDC_BUTTON2);
    // A small removal can pass the Un-Install page before the driver looks; its end must come.
    if (removal.onPage(page::UnInstall, 3000)) removal.photo(shots, "11-uninstall");
    ASSERT_TRUE(removal.onPage(page::UnFinished, kRunTimeout));
    EXPECT_EQ(removal.textOf(IDC_LABEL35), u"");
    EXPECT_EQ(removal.textOf(IDC_BUTTON2), u"Finish");
    removal.photo(shots, "12-unfinished");
    CLICK(removal, IDC_BUTTON2);
    EXPECT_EQ(removal.exitCode(kStepTimeout), DWORD(0));
  }

  void nothingLeft() {
    EXPECT_EQ(content(folder + u"\\editor.exe"), "<missing>");
    EXPECT_EQ(content(folder + u"\\docs\\manual.txt"), "<missing>");
    EXPECT_EQ(content(folder + u"\\setup.ini"), "<missing>");
    EXPECT_FALSE(regString(HKEY_CURRENT_USER, u"Software\\QhE2e" + id, u"Colour"));
    EXPECT_FALSE(regString(HKEY_CLASSES_ROOT, ext + u"file\\shell\\open\\command", u""));
    EXPECT_FALSE(regString(HKEY_LOCAL_MACHINE, text(kUninstallKey) + prog + u" v1.0", u"DisplayName"));
    std::error_code ec;
    EXPECT_FALSE(fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + u"\\" + prog + u".lnk")), ec));
    EXPECT_FALSE(fs::exists(fs::path(w(shellFolder(CSIDL_COMMON_PROGRAMS) + u"\\" + menu)), ec));
  }

 private:
  static std::string content(const text& path) {
    std::error_code ec;
    return fs::exists(fs::path(w(path)), ec) ? qh::test::readBytes(fs::path(w(path))) : std::string("<missing>");
  }

  const text id = randomId();
  const text prog = u"QhE2eEditor" + id;
  const text root = u"C:\\QhE2eFull" + id;
  const text folder = root + u"\\Acme Editor";
  const text menu = u"QhE2e Menu " + id;
  const text ext = u"qe" + id;
  const std::string shots = "setup_e2e/install";
  InstallTraces traces{root, prog, u"1.0", u"Software\\QhE2e" + id, ext, menu};
  builder::Project project;
  SetupRun run{"setup-e2e-full"};
  std::optional<SetupRun> removal_;
};

TEST(SetupEndToEnd, WalksTheWholeInstallWizardAndInstallsWhatWasChosen) {
  FullInstall walk;
  runSteps(walk, {{"deploy and start", &FullInstall::deployAndStart},
                  {"Welcome", &FullInstall::welcome},
                  {"License", &FullInstall::license},
                  {"Location", &FullInstall::location},
                  {"Type", &FullInstall::type},
                  {"Folder", &FullInstall::startMenuFolder},
                  {"Associations", &FullInstall::associations},
                  {"Summary and Install", &FullInstall::summaryAndInstall},
                  {"Finished", &FullInstall::finished},
                  {"what the installation left", &FullInstall::whatLanded},
                  {"the uninstall entry removes it", &FullInstall::uninstall},
                  {"nothing is left", &FullInstall::nothingLeft}});
}

TEST(SetupEndToEnd, SkipsTypeAndAssociationsBothWaysWhenTheSetupHasNone) {
  const text id = randomId();
  const text prog = u"QhE2eTool" + id;
  const text root = u"C:\\QhE2eLean" + id;
  const text folder = root + u"\\Tool";
  InstallTraces traces{root, prog, u"2.0", u"Software\\QhE2eLean" + id, text(), prog};
  std::error_code ec;
  fs::create_directories(fs::path(w(folder)), ec);  // an existing folder: no question

  builder::Project project;
  project.progName = prog;
  project.version = u"2.0";
  project.groups = {u"Minimal"};
  project.files = {u"Minimal: C:\\build\\tool.bin (copy)"};

  SetupRun run("setup-e2e-lean");
  ASSERT_NO_FATAL_FAILURE(run.deploy(project, {{u"tool.bin", "tool"}}, false, {}));
  ASSERT_NO_FATAL_FAILURE(run.start());
  const std::string shots = "setup_e2e/lean";

  // No icon beside the program: no picture. No agreement.txt: the built-in licence.
  ASSERT_TRUE(run.onPage(page::Welcome));
  EXPECT_TRUE(waitFor([&] { return run.textOf(IDC_HEADING) == prog + u" v2.0 Setup"; }, kStepTimeout));
  EXPECT_EQ(SendMessageW(run.driver().control(IDC_IMAGE1), STM_GETICON, 0, 0), 0);
  run.photo(shots, "00-welcome");

  // The console driver reads the same window; a control that does not exist is an error.
  const DWORD pid = [&] {
    DWORD id = 0;
    GetWindowThreadProcessId(run.driver().wizard(), &id);
    return id;
  }();
  EXPECT_EQ(runDriverProgram(pid, L"text " + std::to_wstring(IDC_HEADING)),
            std::make_pair(DWORD(0), toUtf8(prog) + " v2.0 Setup\r\n"));
  EXPECT_EQ(runDriverProgram(pid, L"page"), std::make_pair(DWORD(0), std::string("0\r\n")));
  EXPECT_EQ(runDriverProgram(pid, L"click 4242").first, DWORD(1));

  // The close button asks the Cancel question on the wizard's pages; No keeps the window.
  PostMessageW(run.driver().wizard(), WM_CLOSE, 0, 0);
  EXPECT_EQ(run.messageBox(), u"Are you sure you wish to cancel this setup?");
  ASSERT_NO_FATAL_FAILURE(run.answer(IDNO));
  EXPECT_FALSE(run.exitCode(0).has_value());

  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::License));
  EXPECT_EQ(run.textOf(IDC_MEMO1).substr(0, 26), u"END-USER LICENCE AGREEMENT");
  TICK(run, IDC_CHECKBOX1, true);
  CLICK(run, IDC_BUTTON2);

  // Location -> Folder -> Location -> Folder: Type is skipped both ways.
  ASSERT_TRUE(run.onPage(page::Location));
  TYPE(run, IDC_DIRECTORYEDIT1, w(folder));
  // The [..] button opens the system's folder browser in the program-files folder; OK takes it.
  CLICK(run, IDC_DIRECTORYEDIT1_BUTTON);
  HWND browser = nullptr;
  ASSERT_TRUE(run.driver().waitForDialog(browser, kStepTimeout));
  run.photo(shots, "02-location-browser");
  ASSERT_TRUE(run.driver().answer(browser, IDOK)) << run.driver().error();
  ASSERT_TRUE(waitFor([&] { return !IsWindow(browser); }, kStepTimeout));
  EXPECT_TRUE(waitFor([&] { return equalsNoCase(run.textOf(IDC_DIRECTORYEDIT1), shellFolder(CSIDL_PROGRAM_FILES)); },
                      kStepTimeout))
      << toUtf8(run.textOf(IDC_DIRECTORYEDIT1));
  TYPE(run, IDC_DIRECTORYEDIT1, w(folder));
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Folder));
  CLICK(run, IDC_BUTTON3);
  ASSERT_TRUE(run.onPage(page::Location));
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Folder));
  TICK(run, IDC_CHECKBOX9, false);

  // Folder -> Summary -> Folder -> Summary: Associations is skipped both ways.
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Summary));
  CLICK(run, IDC_BUTTON3);
  ASSERT_TRUE(run.onPage(page::Folder));
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Summary));
  EXPECT_EQ(run.textOf(IDC_SUMMARY_TYPE), u"Full Installation");
  EXPECT_EQ(run.textOf(IDC_SUMMARY_DESKTOP), u"No");
  run.photo(shots, "06-summary");
  CLICK(run, IDC_BUTTON2);

  // Nothing to run at the end: "Run Application" stays hidden; the close button ends.
  ASSERT_TRUE(run.onPage(page::Finished, kRunTimeout));
  EXPECT_EQ(run.textOf(IDC_LABEL24), u"");
  EXPECT_FALSE(run.visible(IDC_CHECKBOX6));
  run.photo(shots, "08-finished");
  PostMessageW(run.driver().wizard(), WM_CLOSE, 0, 0);
  EXPECT_EQ(run.exitCode(kStepTimeout), DWORD(0));
  EXPECT_EQ(qh::test::readBytes(fs::path(w(folder + u"\\tool.bin"))), "tool");
}

// An Ask setup offers "Install for:" on the Welcome page; choosing the current user installs
// into the user's own programs folder with the entry under HKEY_CURRENT_USER, and nothing of
// the installation under HKEY_LOCAL_MACHINE.
TEST(SetupEndToEnd, AnAskSetupInstallsForTheCurrentUserWhenThatIsChosen) {
  const text id = randomId();
  const text prog = u"QhE2eMine" + id;
  const text folder = shellFolder(CSIDL_LOCAL_APPDATA) + u"\\Programs\\" + prog;
  const text entry = text(kUninstallKey) + prog + u" v1.0";
  struct Cleanup {
    text folder, entry, prog;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(fs::path(w(folder)), ec);
      RegDeleteTreeW(HKEY_CURRENT_USER, w(entry).c_str());
      fs::remove_all(fs::path(w(shellFolder(CSIDL_PROGRAMS) + u"\\" + prog)), ec);
      fs::remove(fs::path(w(shellFolder(CSIDL_DESKTOPDIRECTORY) + u"\\" + prog + u".lnk")), ec);
    }
  } cleanup{folder, entry, prog};

  builder::Project project;
  project.progName = prog;
  project.version = u"1.0";
  project.scope = formats::InstallScope::Ask;
  project.groups = {u"Minimal"};
  project.files = {u"Minimal: C:\\build\\tool.exe (desktop)"};
  SetupRun run("setup-e2e-ask");
  ASSERT_NO_FATAL_FAILURE(run.deploy(project, {{u"tool.exe", "tool"}}, false, {}));
  ASSERT_NO_FATAL_FAILURE(run.start());
  const std::string shots = "setup_e2e/ask";

  ASSERT_TRUE(run.onPage(page::Welcome));
  EXPECT_TRUE(run.visible(IDC_RADIOBUTTON4));
  EXPECT_TRUE(run.visible(IDC_RADIOBUTTON5));
  CLICK(run, IDC_RADIOBUTTON5);
  EXPECT_TRUE(waitFor([&] { return run.checked(IDC_RADIOBUTTON5) && !run.checked(IDC_RADIOBUTTON4); }, kStepTimeout));
  run.photo(shots, "00-welcome");
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::License));
  TICK(run, IDC_CHECKBOX1, true);
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Location));
  EXPECT_TRUE(equalsNoCase(run.textOf(IDC_DIRECTORYEDIT1), folder)) << toUtf8(run.textOf(IDC_DIRECTORYEDIT1));
  CLICK(run, IDC_BUTTON2);
  EXPECT_EQ(run.messageBox(), u"This folder does not currently exist, ok to create it?");
  ASSERT_NO_FATAL_FAILURE(run.answer(IDYES));
  ASSERT_TRUE(run.onPage(page::Folder));
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Summary));
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Finished, kRunTimeout));
  EXPECT_EQ(run.textOf(IDC_LABEL24), u"");
  PostMessageW(run.driver().wizard(), WM_CLOSE, 0, 0);
  EXPECT_EQ(run.exitCode(kStepTimeout), DWORD(0));

  EXPECT_EQ(qh::test::readBytes(fs::path(w(folder + u"\\tool.exe"))), "tool");
  const std::optional<text> uninstall = qh::test::regString(HKEY_CURRENT_USER, entry, u"UninstallString");
  ASSERT_TRUE(uninstall);
  EXPECT_NE(uninstall->find(u"/CURRENTUSER /uninstall: "), text::npos) << toUtf8(*uninstall);
  EXPECT_FALSE(qh::test::regString(HKEY_LOCAL_MACHINE, entry, u"UninstallString"));
  EXPECT_TRUE(fs::exists(fs::path(w(shellFolder(CSIDL_PROGRAMS) + u"\\" + prog + u"\\" + prog + u".lnk"))));
}

// The fullest setup the window can show: ten optional groups and more associations than boxes.
// Walked to the Associations page for the pictures and the box counts, then cancelled.
TEST(SetupEndToEnd, ShowsTenGroupsAndTheFirst28AssociationsThenCancels) {
  const text id = randomId();
  builder::Project project;
  project.progName = u"QhE2eFull" + id;
  project.version = u"3.0";
  project.groups = {u"Minimal"};
  project.files = {u"Minimal: C:\\build\\core.bin (copy)"};
  for (int k = 1; k <= 10; ++k) {
    project.groups.push_back(u"Group " + toText(k));
    project.files.push_back(u"Group " + toText(k) + u": C:\\build\\part" + toText(k) + u".bin (copy)");
  }
  for (int i = 1; i <= 30; ++i) project.associations.push_back(u".x" + toText(i) + u" > core.bin");

  SetupRun run("setup-e2e-boxes");
  ASSERT_NO_FATAL_FAILURE(run.deploy(project, {{u"core.bin", "core"}}, true, {}));
  ASSERT_NO_FATAL_FAILURE(run.start());
  const std::string shots = "setup_e2e/boxes";
  ASSERT_TRUE(run.onPage(page::Welcome));
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::License));
  TICK(run, IDC_CHECKBOX1, true);
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Location));
  TYPE(run, IDC_DIRECTORYEDIT1, L"C:\\users");  // exists: no question
  CLICK(run, IDC_BUTTON2);

  ASSERT_TRUE(run.onPage(page::Type));
  for (int k = 1; k <= 10; ++k) {
    EXPECT_TRUE(run.visible(IDC_GROUP_FIRST + k - 1)) << k;
    EXPECT_EQ(run.textOf(IDC_GROUP_FIRST + k - 1), u"Group " + toText(k));
  }
  run.photo(shots, "03-type");
  CLICK(run, IDC_BUTTON2);
  ASSERT_TRUE(run.onPage(page::Folder));
  CLICK(run, IDC_BUTTON2);

  ASSERT_TRUE(run.onPage(page::Associations));
  for (int i = 1; i <= 28; ++i) {
    EXPECT_TRUE(run.visible(IDC_ACHECK_FIRST + i - 1)) << i;
    EXPECT_EQ(run.textOf(IDC_ACHECK_FIRST + i - 1), u".x" + toText(i));
  }
  EXPECT_FALSE(run.driver().control(IDC_ACHECK_FIRST + 28));  // the 29th and 30th get no box
  run.photo(shots, "05-associations");

  CLICK(run, IDC_BUTTON1);
  EXPECT_EQ(run.messageBox(), u"Are you sure you wish to cancel this setup?");
  ASSERT_NO_FATAL_FAILURE(run.answer(IDYES));
  EXPECT_EQ(run.exitCode(kStepTimeout), DWORD(1));  // cancelled by the user
}

// What start-up cannot go on from is shown in an error box, and OK ends the program with the
// start-up failure's exit code 2, before any page can be used.
TEST(SetupEndToEnd, StartUpFailuresShowTheirMessageAndEnd) {
  struct Case {
    const char* name;
    std::vector<text> ini;  // empty: no setup.ini at all
    std::wstring arguments;
    text message;
  };
  const std::vector<Case> cases = {
      {"missing", {}, L"", u"Error in locating Setup components!"},
      {"header", {u"[Some Other Installer v9]", u"ProgName=X"}, L"", u"Invalid configuration file!" + newLine(1) + u"Setup must close."},
      {"uninstall", {}, L"/uninstall: 0,C:\\QhE2eNowhere" + w(randomId()), u"Error in locating Uninstall components!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRun run(std::string("setup-e2e-fatal-") + c.name);
    fs::create_directories(run.deployFolder());
    fs::copy_file(setupExe(), run.deployFolder() / "setup.exe");
    if (!c.ini.empty()) qh::test::writeBytes(run.deployFolder() / "setup.ini", toUtf8(c.ini[0] + u"\r\n" + c.ini[1]));
    ASSERT_NO_FATAL_FAILURE(run.start(c.arguments, false));
    EXPECT_EQ(run.messageBox(), c.message);
    run.photo("setup_e2e/fatal", c.name);
    ASSERT_NO_FATAL_FAILURE(run.answer(IDOK));
    EXPECT_EQ(run.exitCode(kStepTimeout), DWORD(2));
  }
}

}  // namespace
}  // namespace qh::installer

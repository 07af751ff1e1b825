// packsmith.exe end to end: the real program started on the test display with a settings folder
// of its own (APPDATA points into a scratch folder), driven through its menus, toolbar, pages
// and dialogs as a person would, with every window and page photographed into the build folder.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include <shlobj.h>

#include <random>

#include "builder/ui/edit_file_view.h"
#include "builder/ui/resource.h"
#include "screenshot.h"
#include "support/test_paths.h"
#include "uidriver.h"
#include "wine/support/e2e.h"

namespace {

namespace fs = std::filesystem;
using qh::uidriver::Driver;
using qh::uidriver::waitFor;
using qh::builder::ui::IDC_EF_BROWSE;
using qh::builder::ui::IDC_EF_CONFIRM;
using qh::builder::ui::IDC_EF_FILE;
using qh::builder::ui::IDC_EF_SUB_FOLDER;
using namespace qh::test::e2e;

constexpr int kDeployTimeout = 120000;
constexpr wchar_t kTitle[] = L"Crateline Wizard v2.00";
constexpr wchar_t kSaveQuestion[] = L"Would you like to save current changes first?";

// A string of a program's version resource (US English, Unicode), or "<none>".
std::wstring versionString(const fs::path& file, const wchar_t* name) {
  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeW(file.c_str(), &ignored));
  if (info.empty() || !GetFileVersionInfoW(file.c_str(), 0, DWORD(info.size()), info.data())) return L"<none>";
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  return VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value ? value
                                                                                                     : L"<none>";
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The visible top-level windows of process `pid` that `matches` accepts, in the system's order.
struct WindowSearch {
  DWORD pid;
  const std::function<bool(HWND)>& matches;
  std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == s->pid && IsWindowVisible(window) && s->matches(window)) s->found.push_back(window);
  return TRUE;
}

std::vector<HWND> visibleWindows(DWORD pid, const std::function<bool(HWND)>& matches) {
  WindowSearch search{pid, matches, {}};
  EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> visibleWindows(DWORD pid, const std::wstring& caption) {
  return visibleWindows(pid, [&](HWND window) { return Driver::windowCaption(window) == caption; });
}

// A 24-bit bitmap of `width` by `height` pixels in one colour.
std::string bitmapFile(int width, int height) {
  const int row = (width * 3 + 3) / 4 * 4;
  const int size = 54 + row * height;
  std::string b(size_t(size), '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, uint32_t(size), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = 54 + size_t(y * row + x * 3);
      b[at] = char(200);
      b[at + 1] = char(100 + x % 100);
      b[at + 2] = char(30);
    }
  return b;
}

// The installer's controls the walk below uses (its resource header shares names with ours).
namespace setup {
constexpr int kCancel = 1001, kNext = 1002, kHeading = 1004, kAgree = 1202, kFolder = 1305, kMenuFolder = 1502,
              kWarning = 1901;
constexpr int kWelcome = 0, kLicense = 1, kLocation = 2, kType = 3, kFolderPage = 4, kAssociations = 5, kSummary = 6,
              kFinished = 8;
}  // namespace setup

std::wstring shellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// What an installation of the test's project leaves outside the scratch folder, removed again;
// the screensaver it sets is put back.
struct InstallTraces {
  std::wstring root, prog, version, key, extension, menu;
  std::optional<std::wstring> screensaver;
  InstallTraces(std::wstring r, std::wstring p, std::wstring v, std::wstring k, std::wstring e, std::wstring m)
      : root(std::move(r)), prog(std::move(p)), version(std::move(v)), key(std::move(k)), extension(std::move(e)),
        menu(std::move(m)) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"SCRNSAVE.EXE", RRF_RT_REG_SZ, nullptr, buffer,
                     &size) == ERROR_SUCCESS)
      screensaver = buffer;
  }
  ~InstallTraces() {
    std::error_code ec;
    fs::remove_all(fs::path(root), ec);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"." + extension).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (extension + L"file").c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                   (L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + prog + L" v" + version).c_str());
    for (int folder : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_STARTUP})
      for (const wchar_t* link : {L"\\tool.lnk", L"\\licence.lnk", L"\\tool.exe.lnk", L"\\licence.txt.lnk"})
        fs::remove(fs::path(shellFolder(folder) + link), ec);
    fs::remove(fs::path(shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\" + prog + L".lnk"), ec);
    fs::remove_all(fs::path(shellFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + menu), ec);
    fs::remove_all(fs::path(shellFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + prog), ec);
    if (screensaver)
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"SCRNSAVE.EXE", REG_SZ, screensaver->c_str(),
                      DWORD((screensaver->size() + 1) * sizeof(wchar_t)));
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"SCRNSAVE.EXE");
  }
};

// Every visible control of `parent` lies inside its client area; the first that does not is named.
std::string cutOff(HWND parent) {
  RECT client;
  GetClientRect(parent, &client);
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
      return "control " + std::to_string(GetDlgCtrlID(child)) + " at " + std::to_string(r.left) + "," +
             std::to_string(r.top) + "-" + std::to_string(r.right) + "," + std::to_string(r.bottom) + " outside " +
             std::to_string(client.right) + "x" + std::to_string(client.bottom);
  }
  return "";
}

// The system's DPI for the programs started while it lives; the old setting comes back after.
class DpiSetting {
 public:
  explicit DpiSetting(DWORD dpi) {
    for (Place& p : places_) {
      DWORD size = sizeof(p.old);
      p.had = RegGetValueW(p.root, p.key, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &p.old, &size) == ERROR_SUCCESS;
      RegSetKeyValueW(p.root, p.key, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
    }
  }
  ~DpiSetting() {
    for (Place& p : places_) {
      if (p.had) RegSetKeyValueW(p.root, p.key, L"LogPixels", REG_DWORD, &p.old, sizeof(p.old));
      else RegDeleteKeyValueW(p.root, p.key, L"LogPixels");
    }
  }

 private:
  struct Place {
    HKEY root;
    const wchar_t* key;
    bool had = false;
    DWORD old = 0;
  };
  Place places_[3] = {{HKEY_CURRENT_USER, L"Control Panel\\Desktop"},
                      {HKEY_CURRENT_CONFIG, L"Software\\Fonts"},
                      {HKEY_CURRENT_USER, L"Software\\Wine\\Fonts"}};
};

// One run of the builder with its own settings folder, and what a person does with it.
class Builder {
 public:
  explicit Builder(const std::string& name)
      : scratch_(name), root_(fs::path(scratch_.path()).make_preferred()), appdata_(root_ / "appdata") {
    fs::create_directories(appdata_);
  }

  // The scratch folder as the programs write paths: with backslashes.
  const fs::path& folder() const { return root_; }
  fs::path settingsFile() const { return appdata_ / "Quill-Heron" / "Crateline Wizard" / "packsmith.ini"; }
  void writeSettings(const std::string& lines) {
    qh::test::writeBytes(settingsFile(), "[Crateline Wizard v2.00]\r\n" + lines);
  }

  void start(const std::wstring& arguments = L"") {
    const fs::path exe = fromEnv("QH_PACKSMITH_EXE");
    ASSERT_TRUE(fs::exists(exe)) << "QH_PACKSMITH_EXE names no packsmith.exe";
    // The environment of this test, with the settings folder and a maker's host that answers
    // nothing (the discard port of the loopback interface).
    SetEnvironmentVariableW(L"APPDATA", appdata_.wstring().c_str());
    SetEnvironmentVariableW(L"QH_PACKSMITH_MAKER_HOST", L"127.0.0.1:9");
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    process_.emplace(command, root_);
    ASSERT_TRUE(process_->started());
    auto isMain = [](HWND window) {
      wchar_t cls[64] = {};
      GetClassNameW(window, cls, 64);
      return std::wstring(cls) == L"QhPacksmithMain";
    };
    std::vector<HWND> found;
    ASSERT_TRUE(waitFor([&] { return !(found = visibleWindows(process_->id(), isMain)).empty(); }, kStepTimeout))
        << "the builder's window did not appear";
    main_ = found.front();
    driver_ = Driver(process_->id(), kStepTimeout);
    driver_.attachTo(main_);
  }

  std::optional<DWORD> exitCode(int timeoutMs) { return process_ ? process_->exitCode(timeoutMs) : std::nullopt; }

  HWND main() const { return main_; }
  Driver& driver() { return driver_; }
  std::wstring title() { return Driver::windowCaption(main_); }
  std::wstring status() {
    wchar_t buffer[256] = {};
    SendMessageTimeoutW(driver_.control(IDC_STATUSBAR), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer),
                        SMTO_NORMAL, 2000, nullptr);
    return buffer;
  }
  bool waitStatus(const std::wstring& text, int timeoutMs = kStepTimeout) {
    return waitFor([&] { return status() == text; }, timeoutMs);
  }
  std::wstring textOf(int id) { return driver_.text(id).value_or(L"<no control>"); }
  bool visible(int id) { return driver_.visible(id).value_or(false); }
  bool enabled(int id) { return driver_.enabled(id).value_or(false); }
  bool toolEnabled(int command) {
    return SendMessageW(driver_.control(IDC_TOOLBAR), TB_ISBUTTONENABLED, WPARAM(command), 0) != 0;
  }
  // A menu entry or toolbar button, as a click on it sends it; returns at once when the command
  // opens a box or runs long.
  void command(int id) {
    // While a box of the builder is open its window takes no clicks; a person waits.
    EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(main_) != FALSE; }, kStepTimeout)) << "command " << id;
    SendMessageTimeoutW(main_, WM_COMMAND, MAKEWPARAM(id, 0), 0, SMTO_NORMAL, 1500, nullptr);
  }
  void closeBox() {
    EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(main_) != FALSE; }, kStepTimeout));
    PostMessageW(main_, WM_CLOSE, 0, 0);
  }
  // A click on the page's tab; returns once the page shows.
  bool showPage(int index) {
    SendMessageTimeoutW(driver_.control(IDC_NOTEBOOK), TCM_SETCURFOCUS, WPARAM(index), 0, SMTO_NORMAL, 2000, nullptr);
    const int pages[] = {IDC_PAGE_DETAILS, IDC_PAGE_FILES, IDC_PAGE_REGISTRY};
    return waitFor([&] { return page() == index && visible(pages[index]); }, kStepTimeout);
  }
  int page() { return int(SendMessageW(driver_.control(IDC_NOTEBOOK), TCM_GETCURSEL, 0, 0)); }
  // The shown page and the window itself have room for every control they show.
  std::string cutOffOnPage(int pageId) {
    std::string why = cutOff(main_);
    return why.empty() ? cutOff(driver_.control(pageId)) : why;
  }

  std::vector<std::wstring> lines(int id) {
    HWND list = driver_.control(id);
    std::vector<std::wstring> out;
    const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t buffer[1024] = {};
      SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
      out.push_back(buffer);
    }
    return out;
  }
  // A click on line `index` of a list box: it alone is selected, and its window hears of it.
  void selectLine(int id, int index) {
    HWND list = driver_.control(id);
    if (GetWindowLongPtrW(list, GWL_STYLE) & LBS_EXTENDEDSEL) {
      SendMessageW(list, LB_SETSEL, FALSE, -1);
      SendMessageW(list, LB_SETSEL, TRUE, index);
    } else {
      SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
    }
    SendMessageTimeoutW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list),
                        SMTO_NORMAL, 1500, nullptr);
  }
  // The browser's file list: the keyboard moves its selection as the arrow keys do.
  void fileListKey(UINT key) {
    HWND list = driver_.control(IDC_FILELIST1);
    SendMessageTimeoutW(list, WM_KEYDOWN, key, 0, SMTO_NORMAL, 1500, nullptr);
  }

  // The open message box or dialog, once it appears; null when none came.
  HWND dialog() {
    HWND box = nullptr;
    driver_.waitForDialog(box, kStepTimeout);
    return box;
  }
  std::wstring messageBox() {
    box_ = dialog();
    if (!box_) photo("zz-no-box");
    return box_ ? Driver::messageText(box_) : L"<no box>";
  }
  void answer(int button) {
    ASSERT_TRUE(box_);
    ASSERT_TRUE(driver_.answer(box_, button)) << driver_.error();
    HWND box = box_;
    ASSERT_TRUE(waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kStepTimeout));
    box_ = nullptr;
  }
  // The input box: its caption, then the text typed and OK.
  std::wstring inputBox(const std::wstring& value) {
    HWND box = dialog();
    if (!box) return L"<no input box>";
    const std::wstring caption = Driver::windowCaption(box);
    SendMessageW(GetDlgItem(box, 100), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    box_ = box;
    answer(IDOK);
    return caption;
  }
  // The system's Open or Save dialog: the file name typed into its name field, then OK.
  std::wstring fileDialog(const fs::path& file) {
    HWND box = dialog();
    if (!box) return L"<no file dialog>";
    return fileDialog(box, file);
  }
  std::wstring fileDialog(HWND box, const fs::path& file) {
    const std::wstring caption = Driver::windowCaption(box);
    HWND name = GetDlgItem(box, 0x47c);  // the name field of the Explorer-style dialog
    if (name) name = FindWindowExW(name, nullptr, L"Edit", nullptr) ? FindWindowExW(name, nullptr, L"Edit", nullptr) : name;
    if (!name) name = GetDlgItem(box, 0x480);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.wstring().c_str()));
    box_ = box;
    answer(IDOK);
    return caption;
  }

  // The builder's visible top-level window with this caption, once it appears; null when none came.
  HWND window(const std::wstring& caption) {
    std::vector<HWND> found;
    waitFor([&] { return !(found = visibleWindows(process_->id(), caption)).empty(); }, kStepTimeout);
    return found.empty() ? nullptr : found.front();
  }
  int windowsTitled(const std::wstring& caption) {
    return int(visibleWindows(process_->id(), caption).size());
  }
  // The builder's window that has the keyboard.
  HWND active() {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(GetWindowThreadProcessId(main_, nullptr), &info) ? info.hwndActive : nullptr;
  }

  void photo(const std::string& name) {
    if (!qh::uidriver::screenshot("packsmith_e2e", name)) std::printf("(no screenshot %s)\n", name.c_str());
  }

 private:
  qh::test::ScratchDir scratch_;
  fs::path root_, appdata_;
  std::optional<Process> process_;
  HWND main_ = nullptr;
  Driver driver_;
  HWND box_ = nullptr;
};

#define CLICK(b, id) ASSERT_TRUE((b).driver().click(id, false)) << (b).driver().error()
#define TYPE(b, id, value) ASSERT_TRUE((b).driver().type(id, value)) << (b).driver().error()

TEST(PacksmithEndToEnd, FirstStartCreatesTheSettingsAndOffersOnlyTheProjectCommands) {
  Builder b("packsmith-first");
  ASSERT_NO_FATAL_FAILURE(b.start());
  ASSERT_TRUE(b.waitStatus(L"Welcome"));
  EXPECT_EQ(b.title(), kTitle);
  ASSERT_TRUE(waitFor([&] { return fs::exists(b.settingsFile()); }, kStepTimeout));
  const std::string settings = readAll(b.settingsFile());
  for (const char* line : {"[Crateline Wizard v2.00]\r\n", "DeploySubFolder=_deployment\r\n", "Hive=HKEY_LOCAL_MACHINE\r\n",
                           "OpenDepFolder=0\r\n", "CheckUpdates=1\r\n", "Mode=SFX\r\n"})
    EXPECT_NE(settings.find(line), std::string::npos) << line;
  EXPECT_EQ(settings.find("Recent="), std::string::npos);

  for (int on : {IDM_NEW, IDM_OPEN, IDM_SETTINGS, IDM_EXIT, IDM_HELP}) EXPECT_TRUE(b.toolEnabled(on)) << on;
  for (int off : {IDM_SAVE, IDM_DEPLOY}) EXPECT_FALSE(b.toolEnabled(off)) << off;
  EXPECT_FALSE(b.visible(IDC_NOTEBOOK));
  EXPECT_FALSE(b.visible(IDC_BITBTN19));
  b.photo("00-first-start");

  // Save, Close and Deploy EXE are not there to be given; Exit ends the program.
  b.command(IDM_SAVE);
  b.command(IDM_DEPLOY);
  EXPECT_EQ(b.driver().findDialog(), nullptr);
  b.command(IDM_EXIT);
  EXPECT_EQ(b.exitCode(kStepTimeout), std::optional<DWORD>(0));
}

// The payload of a project: a program, a text and a screensaver, in a folder of their own that
// the settings name as the project folder, so the browser opens on it.
struct Payload {
  fs::path folder;
  explicit Payload(const fs::path& root) : folder(root / "payload") {
    qh::test::writeBytes(folder / "tool.exe", "MZ tool");
    qh::test::writeBytes(folder / "readme.txt", "read me");
    qh::test::writeBytes(folder / "saver.scr", "MZ saver");
    qh::test::writeBytes(folder / "licence.txt", "Use it kindly.");
    qh::test::writeBytes(folder / "logo.bmp", bitmapFile(200, 100));
    fs::copy_file(qh::test::sourceDir() / "src" / "builder" / "ui" / "packsmith.ico", folder / "app.ico",
                  fs::copy_options::overwrite_existing);
  }
  std::wstring path(const char* name) const { return (folder / name).wstring(); }
};

// A project made by clicking through every page, saved, closed and reopened whole, then deployed
// in both modes, with the deployed setup installing what the project names.
class ProjectWalk {
 public:
  ProjectWalk() : b("packsmith-project"), payload(b.folder()) {
    b.writeSettings("Projects=" + payload.folder.string() + "\r\nCheckUpdates=0\r\n");
  }

  void start() {
    ASSERT_NO_FATAL_FAILURE(b.start());
    ASSERT_TRUE(b.waitStatus(L"Welcome"));
  }

  // The editor shows its first page with the required-field markers.
  void newProject() {
    b.command(IDM_NEW);
    ASSERT_TRUE(waitFor([&] { return b.visible(IDC_NOTEBOOK); }, kStepTimeout));
    EXPECT_TRUE(b.visible(IDC_BITBTN19));
    EXPECT_TRUE(b.toolEnabled(IDM_SAVE));
    EXPECT_FALSE(b.toolEnabled(IDM_DEPLOY));
    EXPECT_EQ(b.page(), 0);
    // Company and program name are empty; the version "1.00" is long enough.
    EXPECT_TRUE(b.visible(IDC_SHAPE1));
    EXPECT_TRUE(b.visible(IDC_SHAPE4));
    EXPECT_FALSE(b.visible(IDC_SHAPE5));
    EXPECT_EQ(b.textOf(IDC_EDIT4), L"1.00");
    EXPECT_EQ(b.lines(IDC_LISTBOX11), std::vector<std::wstring>{L"Minimal"});
    b.photo("10-details-new");
    EXPECT_EQ(b.cutOffOnPage(IDC_PAGE_DETAILS), "");
  }

  // Setup Details by typing and picking.
  void details() {
    TYPE(b, IDC_EDIT2, L"Acme Tools");
    TYPE(b, IDC_EDIT3, prog);
    TYPE(b, IDC_EDIT4, L"2");
    EXPECT_TRUE(b.visible(IDC_SHAPE5));
    TYPE(b, IDC_EDIT4, L"2.10");
    TYPE(b, IDC_EDIT5, L"support@acme.example");
    TYPE(b, IDC_COPYRIGHTEDIT, L"\u00a9 2026 Acme Tools");  // optional: no marker
    for (int marker : {IDC_SHAPE1, IDC_SHAPE4, IDC_SHAPE5}) EXPECT_FALSE(b.visible(marker)) << marker;
    CLICK(b, IDC_IMAGEEDIT1_BUTTON);
    EXPECT_EQ(b.fileDialog(payload.folder / "logo.bmp"), L"Company Logo");
    ASSERT_TRUE(waitFor([&] { return b.textOf(IDC_IMAGEEDIT1) == payload.path("logo.bmp"); }, kStepTimeout));
    CLICK(b, IDC_IMAGEEDIT2_BUTTON);
    EXPECT_EQ(b.fileDialog(payload.folder / "app.ico"), L"Application Icon");
    ASSERT_TRUE(waitFor([&] { return b.textOf(IDC_IMAGEEDIT2) == payload.path("app.ico"); }, kStepTimeout));
    TYPE(b, IDC_AGREEMENTEDIT1, payload.path("licence.txt"));
  }

  // Two groups more, one renamed.
  void groups() {
    CLICK(b, IDC_BITBTN7);
    EXPECT_EQ(b.inputBox(L"Extras"), L"Add Setup Group");
    ASSERT_TRUE(waitFor([&] { return b.lines(IDC_LISTBOX11).size() == 2; }, kStepTimeout));
    CLICK(b, IDC_BITBTN7);
    EXPECT_EQ(b.inputBox(L"Samples"), L"Add Setup Group");
    ASSERT_TRUE(waitFor([&] { return b.lines(IDC_LISTBOX11).size() == 3; }, kStepTimeout));
    b.selectLine(IDC_LISTBOX11, 2);
    CLICK(b, IDC_BITBTN8);
    HWND edit = b.dialog();
    ASSERT_TRUE(edit);
    // The group buttons hide while a group is edited.
    EXPECT_TRUE(waitFor([&] { return !b.visible(IDC_BITBTN7); }, kStepTimeout));
    b.photo("11-details-editing-group");
    EXPECT_EQ(b.inputBox(L"Examples"), L"EDIT Setup Group");
    ASSERT_TRUE(waitFor([&] { return b.visible(IDC_BITBTN7); }, kStepTimeout));
    EXPECT_EQ(b.lines(IDC_LISTBOX11), groupLines);
    b.photo("12-details-filled");
  }

  // Setup Files: the browser opens on the project folder; files included with each target.
  void files() {
    ASSERT_TRUE(b.showPage(1));
    b.photo("20-files-browser");
    EXPECT_EQ(b.cutOffOnPage(IDC_PAGE_FILES), "");
    struct Include {
      int line;  // in the browser's sorted list: app.ico, licence.txt, logo.bmp, readme.txt, saver.scr, tool.exe
      int option;
      const wchar_t* sub;
      const wchar_t* suffix;
    };
    const Include includes[] = {{5, IDC_RADIOBUTTON2, L"bin", L",bin (desktop)"},
                                {3, IDC_RADIOBUTTON1, L"", L" (copy)"},
                                {4, IDC_RADIOBUTTON4, L"", L" (screensaver)"},
                                {1, IDC_RADIOBUTTON3, L"docs\\legal", L",docs\\legal (startup)"}};
    for (const Include& inc : includes) {
      b.fileListKey(VK_HOME);
      for (int k = 0; k < inc.line; ++k) b.fileListKey(VK_DOWN);
      CLICK(b, inc.option);
      TYPE(b, IDC_EDIT8, inc.sub);
      CLICK(b, IDC_BITBTN10);
      const char* names[] = {"app.ico", "licence.txt", "logo.bmp", "readme.txt", "saver.scr", "tool.exe"};
      fileLines.push_back(L"Minimal: " + payload.path(names[inc.line]) + inc.suffix);
      ASSERT_TRUE(waitFor([&] { return b.lines(IDC_LISTBOX1) == fileLines; }, kStepTimeout))
          << "included " << names[inc.line];
    }
    ASSERT_TRUE(waitFor([&] { return b.toolEnabled(IDM_DEPLOY); }, kStepTimeout));
  }

  // An association for the program: its entry alone selected enables the button.
  void association() {
    b.selectLine(IDC_LISTBOX1, 0);
    ASSERT_TRUE(waitFor([&] { return b.enabled(IDC_BITBTN16); }, kStepTimeout));
    CLICK(b, IDC_BITBTN16);
    EXPECT_EQ(b.inputBox(ext), L"Add file association");
    ASSERT_TRUE(waitFor([&] { return b.textOf(IDC_LABEL6) == L"1/28"; }, kStepTimeout));
    EXPECT_EQ(b.lines(IDC_LISTBOX4), associationLines);
    b.photo("21-files-filled");
  }

  // Registry Keys: one value of each type; editing an entry fills the form, tints the list and
  // offers only Cancel Edit.
  void registry() {
    ASSERT_TRUE(b.showPage(2));
    EXPECT_FALSE(b.enabled(IDC_BITBTN1));
    EXPECT_EQ(b.cutOffOnPage(IDC_PAGE_REGISTRY), "");
    struct Value {
      int type;
      const wchar_t *name, *data, *entry;
    };
    const std::wstring root = L"HKEY_LOCAL_MACHINE\\" + key + L"\\";
    const Value values[] = {{IDC_RADIOBUTTON5, L"Colour", L"blue", L"Colour= blue (string)"},
                            {IDC_RADIOBUTTON6, L"Enabled", L"on", L"Enabled= on (boolean)"},
                            {IDC_RADIOBUTTON7, L"Count", L"5", L"Count= 5 (integer)"}};
    for (const Value& v : values) {
      TYPE(b, IDC_EDIT1, key);
      TYPE(b, IDC_EDIT6, v.name);
      TYPE(b, IDC_EDIT7, v.data);
      CLICK(b, v.type);
      ASSERT_TRUE(waitFor([&] { return b.enabled(IDC_BITBTN1); }, kStepTimeout));
      CLICK(b, IDC_BITBTN1);
      registryLines.push_back(root + v.entry);
      ASSERT_TRUE(waitFor([&] { return b.lines(IDC_LISTBOX2) == registryLines; }, kStepTimeout));
    }
    b.selectLine(IDC_LISTBOX2, 1);
    CLICK(b, IDC_BITBTN2);
    ASSERT_TRUE(waitFor([&] { return b.visible(IDC_BITBTN12); }, kStepTimeout));
    EXPECT_EQ(b.textOf(IDC_EDIT6), L"Enabled");
    EXPECT_FALSE(b.visible(IDC_BITBTN2));
    b.photo("30-registry-editing");
    CLICK(b, IDC_BITBTN12);
    ASSERT_TRUE(waitFor([&] { return b.visible(IDC_BITBTN2); }, kStepTimeout));
    b.photo("31-registry-filled");
  }

  // Save As, Close, and the project back from the Recent menu with everything in it.
  void saveCloseReopen() {
    b.command(IDM_SAVEAS);
    b.fileDialog(b.folder() / "demo");
    ASSERT_TRUE(waitFor([&] { return b.title() == std::wstring(kTitle) + L": demo.qhp"; }, kStepTimeout));
    EXPECT_EQ(b.status(), L"Saved");
    ASSERT_TRUE(fs::exists(project));
    b.command(IDM_CLOSE);
    ASSERT_TRUE(waitFor([&] { return !b.visible(IDC_NOTEBOOK); }, kStepTimeout));
    EXPECT_EQ(b.title(), kTitle);
    EXPECT_FALSE(b.toolEnabled(IDM_SAVE));
    EXPECT_FALSE(b.toolEnabled(IDM_DEPLOY));
    b.command(IDM_RECENT_FIRST);
    ASSERT_TRUE(waitFor([&] { return b.visible(IDC_NOTEBOOK); }, kStepTimeout));
    EXPECT_EQ(b.title(), std::wstring(kTitle) + L": demo.qhp");
    EXPECT_EQ(b.textOf(IDC_EDIT2), L"Acme Tools");
    EXPECT_EQ(b.textOf(IDC_EDIT3), prog);
    EXPECT_EQ(b.textOf(IDC_EDIT4), L"2.10");
    EXPECT_EQ(b.textOf(IDC_EDIT5), L"support@acme.example");
    EXPECT_EQ(b.textOf(IDC_COPYRIGHTEDIT), L"\u00a9 2026 Acme Tools");
    EXPECT_EQ(b.textOf(IDC_IMAGEEDIT1), payload.path("logo.bmp"));
    EXPECT_EQ(b.textOf(IDC_IMAGEEDIT2), payload.path("app.ico"));
    EXPECT_EQ(b.textOf(IDC_AGREEMENTEDIT1), payload.path("licence.txt"));
    EXPECT_EQ(b.lines(IDC_LISTBOX11), groupLines);
    EXPECT_EQ(b.lines(IDC_LISTBOX1), fileLines);
    EXPECT_EQ(b.lines(IDC_LISTBOX4), associationLines);
    EXPECT_EQ(b.lines(IDC_LISTBOX2), registryLines);
    EXPECT_TRUE(b.toolEnabled(IDM_DEPLOY));
    b.photo("40-reopened");
  }

  // Deploy EXE into installation files: the folder beside the project holds the setup.
  void deployFiles() {
    b.command(IDM_MODE_FILES);
    b.command(IDM_DEPLOY);
    EXPECT_EQ(b.messageBox(), L"Setup files deployed!");
    b.photo("50-deployed-files");
    // The run's bar went with the run, before its message came up.
    EXPECT_FALSE(b.visible(IDC_PROGRESSBAR1));
    ASSERT_NO_FATAL_FAILURE(b.answer(IDOK));
    EXPECT_EQ(b.status(), L"Complete.");
    for (const char* name : {"setup.ini", "setup.qhs", "setup.exe", "setup.ico", "agreement.txt", "logo.bmp"})
      EXPECT_TRUE(fs::exists(deployment / name)) << name;
  }

  // The deployed setup, walked to its end, installs what the project names.
  void installDeployed() {
    const Process process(L"\"" + (deployment / "setup.exe").wstring() + L"\"", deployment);
    ASSERT_TRUE(process.started());
    Driver setupDriver(process.id(), kStepTimeout);
    ASSERT_TRUE(setupDriver.attach()) << setupDriver.error();
    auto onPage = [&](int index, int timeoutMs = kStepTimeout) {
      return waitFor([&] { return setupDriver.page() == index; }, timeoutMs);
    };
    auto next = [&] { return setupDriver.click(setup::kNext); };
    ASSERT_TRUE(onPage(setup::kWelcome));
    EXPECT_TRUE(waitFor([&] { return setupDriver.text(setup::kHeading) == prog + L" v2.10 Setup"; }, kStepTimeout));
    ASSERT_TRUE(next());
    ASSERT_TRUE(onPage(setup::kLicense));
    ASSERT_TRUE(setupDriver.tick(setup::kAgree, true));
    ASSERT_TRUE(next());
    ASSERT_TRUE(onPage(setup::kLocation));
    ASSERT_TRUE(setupDriver.type(setup::kFolder, installRoot + L"\\App"));
    ASSERT_TRUE(next());
    HWND question = nullptr;
    ASSERT_TRUE(setupDriver.waitForDialog(question, kStepTimeout));
    ASSERT_TRUE(setupDriver.answer(question, IDYES));
    ASSERT_TRUE(onPage(setup::kType));
    ASSERT_TRUE(next());
    ASSERT_TRUE(onPage(setup::kFolderPage));
    ASSERT_TRUE(setupDriver.type(setup::kMenuFolder, menu));
    ASSERT_TRUE(next());
    ASSERT_TRUE(onPage(setup::kAssociations));
    ASSERT_TRUE(next());
    ASSERT_TRUE(onPage(setup::kSummary));
    ASSERT_TRUE(setupDriver.click(setup::kNext, false));
    ASSERT_TRUE(onPage(setup::kFinished, kDeployTimeout));
    EXPECT_EQ(setupDriver.text(setup::kWarning).value_or(L"?"), L"") << "the install run reported a problem";
    b.photo("51-installed");
    ASSERT_TRUE(next());
    EXPECT_TRUE(process.exitCode(kStepTimeout).has_value());
  }

  void whatWasInstalled() {
    const fs::path installed = fs::path(installRoot) / "App";
    for (const char* name : {"bin\\tool.exe", "readme.txt", "saver.scr", "docs\\legal\\licence.txt"})
      EXPECT_TRUE(fs::exists(installed / name)) << name;
    wchar_t colour[64] = {};
    DWORD size = sizeof(colour);
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Colour", RRF_RT_REG_SZ, nullptr, colour, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(colour), L"blue");
  }

  // ... and into one self-extracting executable, which carries the Copyright field in its
  // version resource.
  void deploySfx() {
    b.command(IDM_MODE_SFX);
    b.command(IDM_DEPLOY);
    EXPECT_EQ(b.messageBox(), L"Setup files deployed!");
    b.photo("52-deployed-sfx");
    EXPECT_FALSE(b.visible(IDC_PROGRESSBAR1));
    ASSERT_NO_FATAL_FAILURE(b.answer(IDOK));
    EXPECT_TRUE(fs::exists(deployment / "demo.exe"));
    EXPECT_EQ(versionString(deployment / "demo.exe", L"LegalCopyright"), L"\u00a9 2026 Acme Tools");
    const std::string settings = readAll(b.settingsFile());
    EXPECT_NE(settings.find("Recent=" + project.string()), std::string::npos);
  }

  void exitBuilder() {
    b.command(IDM_EXIT);
    EXPECT_EQ(b.exitCode(kStepTimeout), std::optional<DWORD>(0));
  }

 private:
  // Names of this run's own, so what the installation leaves can be told apart and removed.
  const std::wstring id = std::to_wstring(100000 + std::random_device{}() % 900000);
  const std::wstring prog = L"Notepadder" + id, key = L"Software\\QhPacksmithE2e" + id, ext = L"n" + id.substr(0, 4);
  const std::wstring installRoot = L"C:\\QhPacksmithE2e" + id, menu = L"QhPacksmith Menu " + id;
  InstallTraces traces{installRoot, prog, L"2.10", key, ext, menu};
  Builder b;
  Payload payload;
  const fs::path project = b.folder() / "demo.qhp";
  const fs::path deployment = b.folder() / "_deployment";
  // What the lists show once filled in, and again once the project is reopened.
  const std::vector<std::wstring> groupLines{L"Minimal", L"Extras", L"Examples"};
  std::vector<std::wstring> fileLines;
  const std::vector<std::wstring> associationLines{L"." + ext + L" > tool.exe,bin"};
  std::vector<std::wstring> registryLines;
};

TEST(PacksmithEndToEnd, AProjectMadeByClickingIsSavedClosedAndReopenedWhole) {
  ProjectWalk walk;
  runSteps(walk, {{"start", &ProjectWalk::start},
                  {"New", &ProjectWalk::newProject},
                  {"Setup Details", &ProjectWalk::details},
                  {"setup groups", &ProjectWalk::groups},
                  {"Setup Files", &ProjectWalk::files},
                  {"file association", &ProjectWalk::association},
                  {"Registry Keys", &ProjectWalk::registry},
                  {"Save As, Close and Recent", &ProjectWalk::saveCloseReopen},
                  {"Deploy EXE into installation files", &ProjectWalk::deployFiles},
                  {"the deployed setup installs", &ProjectWalk::installDeployed},
                  {"what the setup installed", &ProjectWalk::whatWasInstalled},
                  {"Deploy EXE into one executable", &ProjectWalk::deploySfx},
                  {"Exit", &ProjectWalk::exitBuilder}});
}

// "Add file" opens one window at a time, each above the one that opened it: the Edit File dialog
// over the main window, then the file picker over the dialog. The file chosen lands in the
// dialog's field and then in the list, and the keyboard goes back down the same way. Browse...
// in the dialog, when adding and when editing, works the same.
TEST(PacksmithEndToEnd, AddFileAndBrowsePutTheChosenFileInTheList) {
  Builder b("packsmith-add-file");
  Payload payload(b.folder());
  b.writeSettings("Projects=" + payload.folder.string() + "\r\nCheckUpdates=0\r\n");
  ASSERT_NO_FATAL_FAILURE(b.start());
  ASSERT_TRUE(b.waitStatus(L"Welcome"));
  b.command(IDM_NEW);
  ASSERT_TRUE(waitFor([&] { return b.visible(IDC_NOTEBOOK); }, kStepTimeout));
  ASSERT_TRUE(b.showPage(1));
  std::vector<std::wstring> files;
  Driver dialogDriver(0, kStepTimeout);

  // The dialog is chosen by a person once the picker over it has closed.
  auto chooseIn = [&](HWND dialog, HWND picker, const char* name, const std::string& shot) {
    b.photo(shot);
    EXPECT_EQ(GetWindow(picker, GW_OWNER), dialog) << shot;
    EXPECT_FALSE(IsWindowEnabled(dialog)) << shot << ": the picker is the dialog's own";
    EXPECT_TRUE(IsWindowEnabled(b.main())) << shot << ": the main window stays usable";
    b.fileDialog(picker, payload.folder / name);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(picker) || !IsWindowVisible(picker); }, kStepTimeout)) << shot;
    EXPECT_TRUE(waitFor([&] { return dialogDriver.text(IDC_EF_FILE) == payload.path(name); }, kStepTimeout))
        << shot << ": the file chosen is in the File(s) field";
    EXPECT_TRUE(waitFor([&] { return b.active() == dialog; }, kStepTimeout)) << shot << ": the dialog has the keyboard";
  };
  auto confirm = [&](HWND dialog, const std::string& shot) {
    b.photo(shot);
    ASSERT_TRUE(dialogDriver.click(IDC_EF_CONFIRM, false)) << dialogDriver.error();
    ASSERT_TRUE(waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kStepTimeout)) << shot;
    ASSERT_TRUE(waitFor([&] { return b.lines(IDC_LISTBOX1) == files; }, kStepTimeout)) << shot;
    EXPECT_TRUE(waitFor([&] { return b.active() == b.main(); }, kStepTimeout)) << shot << ": the keyboard is back";
  };

  // Add file: first the dialog, then the picker over it, each the only window of its title.
  CLICK(b, IDC_BITBTN11);
  HWND dialog = b.window(L"Add file");
  ASSERT_TRUE(dialog);
  dialogDriver.attachTo(dialog);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), b.main());
  HWND picker = b.window(L"Select File");
  ASSERT_TRUE(picker);
  EXPECT_EQ(b.windowsTitled(L"Add file"), 1);
  chooseIn(dialog, picker, "tool.exe", "80-add-file-picker");
  files.push_back(L"Minimal: " + payload.path("tool.exe") + L" (copy)");
  confirm(dialog, "81-add-file-chosen");

  // The picker cancelled leaves the dialog open without a file; Browse... opens it again.
  CLICK(b, IDC_BITBTN11);
  dialog = b.window(L"Add file");
  ASSERT_TRUE(dialog);
  dialogDriver.attachTo(dialog);
  picker = b.window(L"Select File");
  ASSERT_TRUE(picker);
  ASSERT_TRUE(b.driver().answer(picker, IDCANCEL)) << b.driver().error();
  ASSERT_TRUE(waitFor([&] { return !IsWindow(picker) || !IsWindowVisible(picker); }, kStepTimeout));
  ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(dialog) != FALSE; }, kStepTimeout));
  EXPECT_EQ(dialogDriver.text(IDC_EF_FILE), L"");
  EXPECT_TRUE(waitFor([&] { return b.active() == dialog; }, kStepTimeout));
  b.photo("82-add-file-no-file");
  ASSERT_TRUE(dialogDriver.type(IDC_EF_SUB_FOLDER, L"doc")) << dialogDriver.error();
  ASSERT_TRUE(dialogDriver.click(IDC_EF_BROWSE, false)) << dialogDriver.error();
  picker = b.window(L"Select File");
  ASSERT_TRUE(picker);
  chooseIn(dialog, picker, "readme.txt", "83-browse-picker");
  files.push_back(L"Minimal: " + payload.path("readme.txt") + L",doc (copy)");
  confirm(dialog, "84-browse-chosen");

  // Edit file...: Browse... puts another file in the entry, which keeps its sub folder.
  b.selectLine(IDC_LISTBOX1, 1);
  CLICK(b, IDC_BITBTN4);
  dialog = b.window(L"Edit file");
  ASSERT_TRUE(dialog);
  dialogDriver.attachTo(dialog);
  EXPECT_EQ(dialogDriver.text(IDC_EF_FILE), payload.path("readme.txt"));
  Sleep(500);
  EXPECT_EQ(b.windowsTitled(L"Select File"), 0) << "the entry has its file: no picker comes by itself";
  ASSERT_TRUE(dialogDriver.click(IDC_EF_BROWSE, false)) << dialogDriver.error();
  picker = b.window(L"Select File");
  ASSERT_TRUE(picker);
  chooseIn(dialog, picker, "licence.txt", "85-edit-browse-picker");
  files[1] = L"Minimal: " + payload.path("licence.txt") + L",doc (copy)";
  confirm(dialog, "86-edit-browse-chosen");

  b.command(IDM_EXIT);
  EXPECT_EQ(b.messageBox(), kSaveQuestion);
  ASSERT_NO_FATAL_FAILURE(b.answer(IDNO));
  EXPECT_EQ(b.exitCode(kStepTimeout), std::optional<DWORD>(0));
}

// Every command that drops the open project asks first while it has unsaved changes.
TEST(PacksmithEndToEnd, NewOpenCloseBoxAndExitAskToSaveUnsavedChanges) {
  Builder b("packsmith-question");
  b.writeSettings("CheckUpdates=0\r\n");
  ASSERT_NO_FATAL_FAILURE(b.start());
  ASSERT_TRUE(b.waitStatus(L"Welcome"));
  b.command(IDM_NEW);
  ASSERT_TRUE(waitFor([&] { return b.visible(IDC_NOTEBOOK); }, kStepTimeout));
  TYPE(b, IDC_EDIT2, L"Unsaved");

  // New: No drops the changes.
  b.command(IDM_NEW);
  EXPECT_EQ(b.messageBox(), kSaveQuestion);
  b.photo("60-save-question");
  ASSERT_NO_FATAL_FAILURE(b.answer(IDNO));
  ASSERT_TRUE(waitFor([&] { return b.textOf(IDC_EDIT2).empty(); }, kStepTimeout));

  // Open: Yes saves first; when the save is cancelled the command stops and nothing is lost.
  TYPE(b, IDC_EDIT2, L"Unsaved");
  b.command(IDM_OPEN);
  EXPECT_EQ(b.messageBox(), kSaveQuestion);
  ASSERT_NO_FATAL_FAILURE(b.answer(IDYES));
  HWND save = b.dialog();
  ASSERT_TRUE(save);
  b.photo("61-save-dialog");
  b.driver().answer(save, IDCANCEL);
  ASSERT_TRUE(waitFor([&] { return !IsWindow(save) || !IsWindowVisible(save); }, kStepTimeout));
  Sleep(500);
  EXPECT_EQ(b.driver().findDialog(), nullptr);
  EXPECT_EQ(b.textOf(IDC_EDIT2), L"Unsaved");
  // Yes with a name saves, and the open dialog follows.
  b.command(IDM_OPEN);
  EXPECT_EQ(b.messageBox(), kSaveQuestion);
  ASSERT_NO_FATAL_FAILURE(b.answer(IDYES));
  b.fileDialog(b.folder() / "kept.qhp");
  ASSERT_TRUE(waitFor([&] { return fs::exists(b.folder() / "kept.qhp"); }, kStepTimeout));
  HWND open = b.dialog();
  ASSERT_TRUE(open);
  EXPECT_EQ(Driver::windowCaption(open), L"Open Project");
  b.photo("62-open-dialog");
  b.driver().answer(open, IDCANCEL);
  ASSERT_TRUE(waitFor([&] { return !IsWindow(open) || !IsWindowVisible(open); }, kStepTimeout));
  EXPECT_TRUE(waitFor([&] { return b.title() == std::wstring(kTitle) + L": kept.qhp"; }, kStepTimeout));

  // Close asks too; No drops the changes.
  TYPE(b, IDC_EDIT2, L"Changed again");
  b.command(IDM_CLOSE);
  EXPECT_EQ(b.messageBox(), kSaveQuestion);
  ASSERT_NO_FATAL_FAILURE(b.answer(IDNO));
  ASSERT_TRUE(waitFor([&] { return !b.visible(IDC_NOTEBOOK); }, kStepTimeout));
  EXPECT_TRUE(waitFor([&] { return b.title() == kTitle; }, kStepTimeout));
  b.command(IDM_NEW);
  ASSERT_TRUE(waitFor([&] { return b.visible(IDC_NOTEBOOK); }, kStepTimeout));

  // The close box asks as Exit does; the program ends whatever the answer.
  b.closeBox();
  EXPECT_EQ(b.messageBox(), kSaveQuestion);
  ASSERT_NO_FATAL_FAILURE(b.answer(IDNO));
  EXPECT_EQ(b.exitCode(kStepTimeout), std::optional<DWORD>(0));
}

// At 144 DPI the window keeps its layout, half as large again, and nothing is cut off.
TEST(PacksmithEndToEnd, TheWindowAndItsPagesFitAt144Dpi) {
  DpiSetting dpi(144);
  Builder b("packsmith-dpi");
  b.writeSettings("CheckUpdates=0\r\n");
  ASSERT_NO_FATAL_FAILURE(b.start());
  ASSERT_TRUE(b.waitStatus(L"Welcome"));
  RECT client;
  GetClientRect(b.main(), &client);
  EXPECT_EQ(client.right, 1116);
  EXPECT_EQ(client.bottom, 710);
  b.command(IDM_NEW);
  ASSERT_TRUE(waitFor([&] { return b.visible(IDC_NOTEBOOK); }, kStepTimeout));
  const int pages[] = {IDC_PAGE_DETAILS, IDC_PAGE_FILES, IDC_PAGE_REGISTRY};
  for (int index = 0; index < 3; ++index) {
    ASSERT_TRUE(b.showPage(index));
    b.photo("70-dpi144-page" + std::to_string(index));
    EXPECT_EQ(b.cutOffOnPage(pages[index]), "") << "page " << index;
  }
  b.command(IDM_CLOSE);
  EXPECT_EQ(b.messageBox(), kSaveQuestion);
  ASSERT_NO_FATAL_FAILURE(b.answer(IDNO));
  ASSERT_TRUE(waitFor([&] { return !b.visible(IDC_NOTEBOOK); }, kStepTimeout));
  b.command(IDM_EXIT);
  const auto code = b.exitCode(kStepTimeout);
  if (!code) b.photo("zz-no-exit");
  EXPECT_EQ(code, std::optional<DWORD>(0)) << "title " << std::string(b.title().begin(), b.title().end())
                                           << " window " << IsWindow(b.main());
}

}  // namespace

// The builder's three dialogs as a person meets them: each is opened over its model on this
// program's main thread while a second thread drives it through the UI driver (type, tick,
// click), checks what it shows and photographs it; afterwards the model tells what the dialog
// changed. Every control must lie inside the dialog, clear of its neighbours, with room for its
// whole text, at the DPI the run was started with.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "builder/new_release_model.h"
#include "builder/ui/edit_file_view.h"
#include "builder/ui/new_release_view.h"
#include "builder/ui/options_view.h"
#include "platform/win32/win32_os.h"
#include "screenshot.h"
#include "shared/text_fields.h"
#include "shared/text_handler.h"
#include "support/scripted_ui.h"
#include "uidriver.h"

namespace qh::builder::ui {
namespace {

using uidriver::Driver;

int expectedDpi() {
  const char* dpi = std::getenv("QH_DPI");
  return dpi ? std::atoi(dpi) : 96;
}

std::string shotFolder() { return "builder-dialogs-" + std::to_string(expectedDpi()) + "dpi"; }

struct WindowSearch {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK findOwnWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(window) || Driver::windowCaption(window) != s->caption)
    return TRUE;
  s->found = window;
  return FALSE;
}

// Runs `steps` on a thread of its own against the visible window `caption` of this program,
// while `show` runs the dialog on this thread.
class DialogDriver {
 public:
  DialogDriver(std::wstring caption, std::function<void(Driver&)> steps)
      : caption_(std::move(caption)), steps_(std::move(steps)) {}

  void runWhile(const std::function<void()>& show) {
    HANDLE thread = CreateThread(nullptr, 0, &DialogDriver::threadMain, this, 0, nullptr);
    ASSERT_TRUE(thread);
    show();
    // The dialog is gone; a driver still waiting for it gives up on its own.
    WaitForSingleObject(thread, 30000);
    CloseHandle(thread);
    EXPECT_TRUE(found_) << "no window \"" << std::string(caption_.begin(), caption_.end()) << "\" appeared";
    for (const std::string& f : failures_) ADD_FAILURE() << f;
  }

  // Records a failure seen on the driver's thread (gtest's assertions belong to the main one).
  void check(bool condition, const std::string& what) {
    if (!condition) failures_.push_back(what);
  }

 private:
  static DWORD WINAPI threadMain(void* self) {
    auto* d = static_cast<DialogDriver*>(self);
    WindowSearch search{d->caption_};
    d->found_ = uidriver::waitFor(
        [&] {
          EnumWindows(findOwnWindow, reinterpret_cast<LPARAM>(&search));
          return search.found != nullptr;
        },
        10000);
    if (!d->found_) return 0;
    Driver driver(GetCurrentProcessId());
    driver.attachTo(search.found);
    d->steps_(driver);
    d->closeIfLeftOpen(search.found);
    return 0;
  }

  // The steps end by closing the dialog. If it is still open (a click that never arrived), the
  // test would wait on the modal loop for ever: say so, and close it with its close box.
  void closeIfLeftOpen(HWND dialog) {
    if (uidriver::waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 15000)) return;
    failures_.push_back("the dialog was still open after its steps");
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  }

  std::wstring caption_;
  std::function<void(Driver&)> steps_;
  bool found_ = false;

 public:
  std::vector<std::string> failures_;
};

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::wstring classOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Controls that are backgrounds of others: the tabs, group frames, panels and rules.
bool isBackground(HWND control) {
  const std::wstring cls = classOf(control);
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  if (cls == WC_TABCONTROLW) return true;
  if (cls == L"Button" || cls == L"BUTTON") return (style & BS_TYPEMASK) == BS_GROUPBOX;
  if (cls == L"Static" || cls == L"STATIC") {
    const LONG_PTR kind = style & SS_TYPEMASK;
    return kind == SS_WHITERECT || kind == SS_ETCHEDHORZ || kind == SS_ETCHEDFRAME;
  }
  return false;
}

// Every visible control inside the client area, clear of every other, and wide and high enough
// for its text in its own font (a check box or radio button with room for its box).
void checkLayout(DialogDriver& d, HWND dialog, const std::string& name) {
  RECT client;
  GetClientRect(dialog, &client);
  std::vector<std::pair<HWND, RECT>> leaves;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    const std::string what = name + ": control " + std::to_string(GetDlgCtrlID(c)) + " ";
    // A rule may run over the dialog's edges; the system draws what lies inside.
    const bool rule = (GetWindowLongPtrW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ETCHEDHORZ &&
                      (classOf(c) == L"Static" || classOf(c) == L"STATIC");
    d.check(rule || (r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom),
            what + "lies outside the dialog");
    if (isBackground(c)) continue;
    leaves.push_back({c, r});

    const std::wstring cls = classOf(c);
    const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
    const bool isButton = cls == L"Button" || cls == L"BUTTON";
    const bool isLabel = (cls == L"Static" || cls == L"STATIC") && !(style & SS_EDITCONTROL);
    if (!isButton && !isLabel) continue;
    const int length = GetWindowTextLengthW(c);
    std::wstring caption(size_t(length) + 1, L'\0');
    caption.resize(size_t(GetWindowTextW(c, caption.data(), length + 1)));
    std::wstring shown;
    for (wchar_t ch : caption)
      if (ch != L'&') shown += ch;
    if (shown.empty()) continue;
    HDC dc = GetDC(c);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), int(shown.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(c, dc);
    const LONG_PTR kind = style & BS_TYPEMASK;
    const bool boxed = isButton && (kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX || kind == BS_AUTORADIOBUTTON ||
                                    kind == BS_RADIOBUTTON);
    int room = r.right - r.left;
    if (boxed) room -= MulDiv(16, dpi, 96);
    else if (isButton) room -= MulDiv(6, dpi, 96);
    d.check(size.cx <= room, what + "\"" + narrow(shown) + "\" needs " + std::to_string(size.cx) + " pixels, has " +
                                 std::to_string(room));
    d.check(size.cy <= r.bottom - r.top, what + "\"" + narrow(shown) + "\" is cut off below");
  }
  for (size_t i = 0; i < leaves.size(); ++i)
    for (size_t j = i + 1; j < leaves.size(); ++j) {
      RECT both;
      if (IntersectRect(&both, &leaves[i].second, &leaves[j].second))
        d.check(false, name + ": controls " + std::to_string(GetDlgCtrlID(leaves[i].first)) + " and " +
                           std::to_string(GetDlgCtrlID(leaves[j].first)) + " overlap");
    }
}

void shoot(DialogDriver& d, Driver& driver, const std::string& name) {
  checkLayout(d, driver.wizard(), name);
  d.check(uidriver::screenshot(shotFolder(), name), name + ": no screenshot");
}

// Clicks a tab of a tab control where a person would.
void clickTab(Driver& driver, int tabsId, int index) {
  HWND tabs = driver.control(tabsId);
  RECT r{};
  SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(tabs, WM_LBUTTONUP, 0, at);
}

class BuilderDialogs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As packsmith.exe's manifest declares: the program draws at the system's DPI itself.
    SetProcessDPIAware();
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  Win32Os os;
  TextHandler th{os};
  qh::test::ScriptedUi ui;
};

TEST_F(BuilderDialogs, RunsAtTheDpiTheRunAskedFor) {
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), expectedDpi());
  ReleaseDC(nullptr, screen);
}

TEST_F(BuilderDialogs, OptionsOkKeepsWhatWasTypedOnEveryPageAndAsksForTheSave) {
  OptionsModel options(os, ui, th);
  std::vector<OptionsModel::Request> requests;
  options.onRequest = [&](OptionsModel::Request r) { requests.push_back(r); };
  options.settings.key = u"Software\\Acme";

  DialogDriver d(L"Options", [&](Driver& driver) {
    d.check(driver.text(IDC_OPT_CLEAR_RECENT) == L"Clear Recent Items", "bottom bar");
    d.check(driver.checked(IDC_OPT_CHECK_UPDATES) == true, "Check for updates starts ticked");
    d.check(driver.visible(IDC_OPT_COMPANY) == true && driver.visible(IDC_OPT_PROJECTS) == false, "first page only");
    shoot(d, driver, "options-new-setup-details");
    d.check(driver.type(IDC_OPT_COMPANY, L"Acme Ltd"), driver.error());
    d.check(driver.type(IDC_OPT_FEEDBACK, L"support@acme.test"), driver.error());

    clickTab(driver, IDC_OPT_TABS, 1);
    d.check(driver.visible(IDC_OPT_COMPANY) == false && driver.visible(IDC_OPT_PROJECTS) == true, "second page");
    d.check(driver.text(IDC_OPT_KEY) == L"Software\\Acme", "the default key is shown");
    d.check(driver.text(IDC_OPT_DEPLOY_SUB) == L"_deployment", "the deploy sub folder is shown");
    shoot(d, driver, "options-default-locations");
    d.check(driver.type(IDC_OPT_DEPLOY_SUB, L"out"), driver.error());

    clickTab(driver, IDC_OPT_TABS, 2);
    shoot(d, driver, "options-deployment-actions");
    d.check(driver.type(IDC_OPT_BEFORE_PARAMS, L"/quiet"), driver.error());
    d.check(driver.tick(IDC_OPT_OPEN_FOLDER, true), driver.error());
    d.check(driver.tick(IDC_OPT_CHECK_UPDATES, false), driver.error());
    d.check(driver.click(IDC_OPT_OK), driver.error());
  });
  options.Show();
  d.runWhile([&] { showOptionsDialog(instance, nullptr, options); });

  EXPECT_FALSE(options.Visible);
  EXPECT_EQ(options.settings.company, u"Acme Ltd");
  EXPECT_EQ(options.settings.feedback, u"support@acme.test");
  EXPECT_EQ(options.settings.deploySubFolder, u"out");
  EXPECT_EQ(options.settings.runBeforeParam, u"/quiet");
  EXPECT_TRUE(options.settings.openDepFolder);
  EXPECT_FALSE(options.settings.checkUpdates);
  EXPECT_EQ(options.PageIndex, 2);
  EXPECT_EQ(requests, std::vector<OptionsModel::Request>{OptionsModel::Request::Save});
}

TEST_F(BuilderDialogs, OptionsCancelClearRecentAndTheCloseBox) {
  OptionsModel options(os, ui, th);
  std::vector<OptionsModel::Request> requests;
  options.onRequest = [&](OptionsModel::Request r) { requests.push_back(r); };

  DialogDriver cancel(L"Options", [&](Driver& driver) {
    cancel.check(driver.click(IDC_OPT_CLEAR_RECENT), driver.error());
    cancel.check(driver.click(IDC_OPT_CANCEL), driver.error());
  });
  options.Show();
  cancel.runWhile([&] { showOptionsDialog(instance, nullptr, options); });
  EXPECT_FALSE(options.Visible);
  EXPECT_EQ(requests, (std::vector<OptionsModel::Request>{OptionsModel::Request::ClearRecent,
                                                          OptionsModel::Request::Reload}));

  // The close box only hides: what was typed stays in effect, nothing is written or read.
  requests.clear();
  DialogDriver close(L"Options", [&](Driver& driver) {
    close.check(driver.type(IDC_OPT_COMPANY, L"typed"), driver.error());
    PostMessageW(driver.wizard(), WM_CLOSE, 0, 0);
  });
  options.Show();
  close.runWhile([&] { showOptionsDialog(instance, nullptr, options); });
  EXPECT_FALSE(options.Visible);
  EXPECT_EQ(options.settings.company, u"typed");
  EXPECT_TRUE(requests.empty());
}

TEST_F(BuilderDialogs, AddFilePicksTheFileAndBuildsTheEntryFromWhatWasChosen) {
  EditFileModel files(ui);
  files.Caption = u"Add file";
  files.ConfirmCaption = u"Add";
  files.group.SetItemsSelectFirst({u"Minimal", u"Docs"});
  ui.fileAnswers = {text(u"c:\\src\\App (x86)\\tool.exe")};

  DialogDriver d(L"Add file", [&](Driver& driver) {
    d.check(driver.text(IDC_EF_FILE) == L"c:\\src\\App (x86)\\tool.exe", "the picked file is shown");
    d.check(driver.text(IDC_EF_CONFIRM) == L"Add", "confirm button");
    d.check(driver.text(IDC_EF_FILES_CAPTION) == L"File(s):", "top panel");
    d.check(driver.checked(IDC_EF_KIND_FIRST) == true, "Copy only is the default");
    shoot(d, driver, "edit-file-add");
    d.check(driver.click(IDC_EF_KIND_FIRST + 1), driver.error());
    d.check(driver.type(IDC_EF_SUB_FOLDER, L"bin"), driver.error());
    d.check(driver.type(1001, L"Extras"), driver.error());  // the drop-down's own edit
    d.check(driver.click(IDC_EF_CONFIRM), driver.error());
  });
  d.runWhile([&] { showEditFileDialog(instance, nullptr, files); });

  ASSERT_EQ(ui.fileRequests.size(), 1u);  // asked at once, as the dialog opened
  EXPECT_FALSE(files.Visible);
  EXPECT_EQ(files.Kind, FileKind::Desktop);
  EXPECT_EQ(files.result, u"Extras: c:\\src\\App (x86)\\tool.exe,bin (desktop)");
}

TEST_F(BuilderDialogs, EditFileShowsTheEntryAndCancelLeavesNoResult) {
  EditFileModel files(ui);
  files.Caption = u"Edit file";
  files.ConfirmCaption = u"Change";
  files.group.SetItemsSelectFirst({u"Minimal"});
  files.group.Text = u"Docs";
  files.subFolder = u"doc";
  files.Kind = FileKind::Screensaver;
  files.FileName = u"c:\\src\\readme.txt";
  files.result = u"stale";

  DialogDriver d(L"Edit file", [&](Driver& driver) {
    d.check(driver.text(IDC_EF_CONFIRM) == L"Change", "confirm button");
    d.check(driver.text(1001) == L"Docs", "the entry's group");
    d.check(driver.text(IDC_EF_SUB_FOLDER) == L"doc", "the entry's sub folder");
    d.check(driver.checked(IDC_EF_KIND_FIRST + 3) == true, "the entry's kind");
    shoot(d, driver, "edit-file-change");
    d.check(driver.click(IDC_EF_CANCEL), driver.error());
  });
  d.runWhile([&] { showEditFileDialog(instance, nullptr, files); });

  EXPECT_TRUE(ui.fileRequests.empty());  // the entry has its file
  EXPECT_FALSE(files.Visible);
  EXPECT_TRUE(files.result.empty());
}

TEST_F(BuilderDialogs, NewReleaseShowsTheNewsAndOkSavesTheSettings) {
  OptionsModel options(os, ui, th);
  std::vector<OptionsModel::Request> requests;
  options.onRequest = [&](OptionsModel::Request r) { requests.push_back(r); };
  NewReleaseModel release(os, ui, options);
  release.news = u"Crateline Wizard v2.10 is available for download!" + newLine(2) + release.downloadAddress();
  release.Visible = true;

  DialogDriver d(L"New Release", [&](Driver& driver) {
    const std::wstring news = driver.text(IDC_NR_NEWS).value_or(L"");
    d.check(news.find(L"Crateline Wizard v2.10 is available for download!\r\n\r\nhttp://") == 0,
            "the news: " + narrow(news));
    d.check(driver.text(IDC_NR_DOWNLOAD) == L"- Go to Download Page -", "download button");
    shoot(d, driver, "new-release");
    d.check(driver.click(IDC_NR_OK), driver.error());
  });
  d.runWhile([&] { showNewReleaseWindow(instance, nullptr, release); });

  EXPECT_FALSE(release.Visible);
  EXPECT_EQ(requests, std::vector<OptionsModel::Request>{OptionsModel::Request::Save});
}

}  // namespace
}  // namespace qh::builder::ui

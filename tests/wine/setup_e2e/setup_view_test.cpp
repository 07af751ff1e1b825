// The pieces of the installer window: what setup.exe carries in its resources, the gradient
// strip's drawing, the message box flags, the DLL search restriction, and how often the window
// redraws the Install page while a run works.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/dll_search.h"
#include <commctrl.h>

#include "installer/ui/gradient.h"
#include "installer/ui/resource.h"
#include "installer/ui/wizard_view.h"
#include "unit/installer/deployment_fixture.h"
#include "platform/win32/win32_ui.h"
#include "support/test_paths.h"

namespace qh::installer::ui {
namespace {

namespace fs = std::filesystem;
using win32::messageBoxFlags;
using win32::messageBoxResult;

fs::path setupExe() {
  const char* path = std::getenv("QH_SETUP_EXE");
  std::string s = path ? path : "";
  if (!s.empty() && s[0] == '/') s = "Z:" + s;
  return fs::path(s);
}

struct Module {
  explicit Module(const fs::path& file)
      : handle(LoadLibraryExW(file.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Module() {
    if (handle) FreeLibrary(handle);
  }
  std::string resource(LPCWSTR name, LPCWSTR type) const {
    HRSRC found = FindResourceW(handle, name, type);
    if (!found) return std::string();
    const char* data = static_cast<const char*>(LockResource(LoadResource(handle, found)));
    return data ? std::string(data, SizeofResource(handle, found)) : std::string();
  }
  HMODULE handle;
};

TEST(SetupResources, ManifestVersionIconAndEveryPageTemplate) {
  ASSERT_FALSE(setupExe().empty()) << "QH_SETUP_EXE names no setup.exe";
  Module setup(setupExe());
  ASSERT_TRUE(setup.handle);

  const std::string manifest = setup.resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  for (const char* needed : {"level=\"asInvoker\"", "Microsoft.Windows.Common-Controls", "6.0.0.0", ">true</dpiAware>"})
    EXPECT_NE(manifest.find(needed), std::string::npos) << needed;

  // The version block holds its strings in UTF-16.
  const std::string version = setup.resource(MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  const std::wstring versionText(reinterpret_cast<const wchar_t*>(version.data()), version.size() / sizeof(wchar_t));
  EXPECT_NE(versionText.find(L"Installation Wizard"), std::wstring::npos);
  EXPECT_NE(versionText.find(L"setup.exe"), std::wstring::npos);

  EXPECT_FALSE(setup.resource(MAKEINTRESOURCEW(IDI_SETUP), RT_GROUP_ICON).empty());
  EXPECT_FALSE(setup.resource(MAKEINTRESOURCEW(IDD_WIZARD), RT_DIALOG).empty());
  for (int p = 0; p < QH_PAGE_COUNT; ++p)
    EXPECT_FALSE(setup.resource(MAKEINTRESOURCEW(IDD_PAGE_FIRST + p), RT_DIALOG).empty()) << "page " << p;
}

TEST(Gradient, BandsRunEvenlyFromTheBeginToTheEndColour) {
  GradientStyle style;
  style.beginColour = RGB(0, 0, 200);
  style.endColour = RGB(200, 100, 0);
  style.bands = 5;
  EXPECT_EQ(gradientBandColour(style, 0), RGB(0, 0, 200));
  EXPECT_EQ(gradientBandColour(style, 2), RGB(100, 50, 100));
  EXPECT_EQ(gradientBandColour(style, 4), RGB(200, 100, 0));
  style.bands = 1;
  EXPECT_EQ(gradientBandColour(style, 0), RGB(0, 0, 200));

  // Every pixel belongs to exactly one band, whether bands outnumber pixels or not.
  for (const auto& [length, bands] : {std::pair{506, 128}, std::pair{3, 128}, std::pair{1000, 7}, std::pair{0, 4}}) {
    int covered = 0;
    for (int i = 0; i < bands; ++i) {
      int first = 0, last = 0;
      gradientBandSpan(length, bands, i, first, last);
      EXPECT_EQ(first, covered) << length << "/" << bands;
      covered = last;
    }
    EXPECT_EQ(covered, length);
  }
}

// Paints a strip into a bitmap and reads the pixels back.
class GradientPaint : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registerGradientClass(GetModuleHandleW(nullptr)));
    window_ = CreateWindowExW(0, kGradientClass, L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
  }
  COLORREF pixelAfterPaint(int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    const COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return colour;
  }
  int darkPixelsInMiddleRow() {
    int dark = 0;
    for (int x = 0; x < 100; ++x) dark += GetRValue(pixelAfterPaint(x, 10)) < 200;  // smoothed strokes are grey
    return dark;
  }
  HWND window_ = nullptr;
};

TEST_F(GradientPaint, FillsLeftToRightOrTopToBottom) {
  GradientStyle style;
  style.beginColour = RGB(255, 0, 0);
  style.endColour = RGB(0, 0, 255);
  style.bands = 2;
  setGradientStyle(window_, style);
  EXPECT_EQ(pixelAfterPaint(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(pixelAfterPaint(90, 10), RGB(0, 0, 255));

  style.direction = GradientDirection::Vertical;
  setGradientStyle(window_, style);
  EXPECT_EQ(pixelAfterPaint(90, 2), RGB(255, 0, 0));
  EXPECT_EQ(pixelAfterPaint(10, 18), RGB(0, 0, 255));
}

TEST_F(GradientPaint, DrawsItsCaptionOverTheBands) {
  GradientStyle style;
  style.beginColour = style.endColour = RGB(255, 255, 255);
  style.captionColour = RGB(0, 0, 0);
  setGradientStyle(window_, style);
  EXPECT_EQ(darkPixelsInMiddleRow(), 0);
  SetWindowTextW(window_, L"WWWWWW");
  EXPECT_GT(darkPixelsInMiddleRow(), 0);
}

TEST(MessageBoxes, IconsButtonsAndAnswersMapToTheSystemsFlags) {
  EXPECT_EQ(messageBoxFlags(MsgIcon::Error, MsgButtons::Ok), UINT(MB_OK | MB_ICONERROR));
  EXPECT_EQ(messageBoxFlags(MsgIcon::Confirmation, MsgButtons::YesNo), UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(messageBoxFlags(MsgIcon::Warning, MsgButtons::OkCancel), UINT(MB_OKCANCEL | MB_ICONWARNING));
  EXPECT_EQ(messageBoxFlags(MsgIcon::Information, MsgButtons::YesNoCancel), UINT(MB_YESNOCANCEL | MB_ICONINFORMATION));
  EXPECT_EQ(messageBoxResult(IDYES), MsgResult::Yes);
  EXPECT_EQ(messageBoxResult(IDNO), MsgResult::No);
  EXPECT_EQ(messageBoxResult(IDOK), MsgResult::Ok);
  EXPECT_EQ(messageBoxResult(IDCANCEL), MsgResult::Cancel);
}

// A DLL planted beside the program is not loaded once the search is restricted; the same DLL
// named by its full path still is (that is how the program loads what it means to load).
TEST(DllSearch, APlantedDllBesideTheProgramIsNotLoaded) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const fs::path planted = fs::path(self).parent_path() / "qhplanted.dll";
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::error_code ec;
  fs::copy_file(fs::path(system) / "version.dll", planted, fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();

  ASSERT_TRUE(restrictDllSearch());
  HMODULE byName = LoadLibraryW(L"qhplanted.dll");
  EXPECT_EQ(byName, nullptr);
  if (byName) FreeLibrary(byName);
  HMODULE byPath = LoadLibraryExW(planted.wstring().c_str(), nullptr, 0);
  EXPECT_NE(byPath, nullptr);
  if (byPath) FreeLibrary(byPath);
  fs::remove(planted, ec);
}

// A run of many small files redraws the Install page only where something changed: the bars move
// in whole percents, so the redraws stay bounded however many files there are, and the page
// still ends with the file bar full and the last status shown.
TEST(InstallPage, ManySmallFilesRedrawABoundedNumberOfTimes) {
  ASSERT_FALSE(setupExe().empty()) << "QH_SETUP_EXE names no setup.exe";
  // The window's templates and icon come from setup.exe itself.
  HMODULE templates = LoadLibraryExW(setupExe().wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(templates);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  constexpr int kFiles = 3000;
  installer::test::Deployment d("view-many-files");
  d.ini({u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Many", u"Version=1", u"", u"[Registry]", u"",
         u"[Minimal]", u"File=f*"});
  std::vector<std::pair<text, std::string>> payload;
  for (int i = 0; i < kFiles; ++i) payload.push_back({u"f" + fromUtf8(std::to_string(i)) + u".txt", std::string(1 + i % 50, 'x')});
  d.archive(payload);

  win32::Win32Ui windowUi;
  InstallerWizard model(d.os, d.ui);
  WizardView view(templates, model, windowUi, {});
  ASSERT_TRUE(view.create());
  // The view ends the process when the model ends; here that would hide a failure.
  model.onEnd = [] {};
  model.onRefresh = [&, redraw = model.onRefresh] {
    if (!model.ended) redraw();
  };
  model.FormActivate({});
  model.DirectoryEdit1 = u"C:\\Many";
  model.CheckBox1.checked = true;
  while (model.pageIndex != page::Finished && !model.ended && !model.installFailed) model.Button2Click();
  ASSERT_EQ(model.pageIndex, page::Finished);
  ASSERT_EQ(model.extraction.size(), size_t(kFiles));

  // Status texts (4), the overall bar (at most 100 steps), the file bar: far fewer than files.
  EXPECT_GE(view.installPageRedraws(), 3);
  EXPECT_LE(view.installPageRedraws(), 120);
  HWND page = GetDlgItem(view.window(), IDD_PAGE_FIRST + page::Install);
  EXPECT_EQ(SendDlgItemMessageW(page, IDC_PROGRESSBAR1, PBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(SendDlgItemMessageW(page, IDC_PROGRESSBAR2, PBM_GETPOS, 0, 0),
            std::min(100, model.installPage.overallProgress));
  wchar_t status[64] = {};
  GetDlgItemTextW(page, IDC_LABEL23, status, 64);
  EXPECT_STREQ(status, L"Creating Shortcuts...");
  DestroyWindow(view.window());
}

}  // namespace
}  // namespace qh::installer::ui

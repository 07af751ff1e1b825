/*
 * Builds and drives the application's main window on Win32: menus, a toolbar whose picture strip
 * mixes the common controls' standard pictures with two drawn with GDI, a status bar that holds a
 * progress bar and a marquee bar, and a three-tab control whose pages are separate PageView
 * windows. Window messages arrive in windowMessage, and commands pass through command(), which
 * checks the model's enabled flags before it calls a MainModel handler. refresh() copies the
 * model's state back into every control, skipping writes that change nothing, and then opens the
 * secondary dialogs and the release timer when their models ask. Sizes come from the DPI: build()
 * runs first, then layout() and fitWindow(), and both run again when the DPI changes.
 */
#include "builder/ui/main_view.h"

#include <commctrl.h>

#include <algorithm>

#include "builder/ui/dialog_views.h"
#include "builder/ui/page_view.h"
#include "builder/ui/pages.h"
#include "builder/ui/resource.h"
#include "platform/win32/win32_controls.h"

namespace qh::builder::ui {
namespace {

// Private message posted by show() and on every activation, so the model's FormActivate handler
// runs once per activation and not only at start-up.
constexpr UINT kStartUpMessage = WM_APP + 1;
// Identifier of the release model's timer; the timer fires once, is killed at its first tick, and
// showSecondaryWindows starts it again if the model still wants it.
constexpr UINT_PTR kReleaseTimer = 1;
// Width, in 96-DPI pixels, of the status bar's right part, which holds the two progress bars.
constexpr int kStatusProgressWidth = 200;

// The toolbar from the left, with its gaps; Help sits at the right end.
struct ToolButton {
  // A command of 0 marks a separator rather than a button.
  int command;
  int image;  // index in the toolbar's picture strip
  const char16_t* hint;
};
// Entries with command 0 become separators: image 0 gives a fixed gap of 8 pixels at 96 DPI, and
// image -1 gives the spring. The spring is created with width 0, which is how layout() later tells
// it apart from the gaps.
constexpr ToolButton kToolButtons[] = {
    {IDM_NEW, 0, u"New"},           {IDM_OPEN, 1, u"Open "},   {IDM_SAVE, 2, u"Save"},
    {IDM_DEPLOY, 3, u"Deploy EXE"}, {0, 0, nullptr},           {IDM_SETTINGS, 4, u"Settings"},
    {0, 0, nullptr},                {IDM_EXIT, 5, u"Exit Program"}, {0, -1, nullptr},
    {IDM_HELP, 6, u"Online Help"},
};

// The DPI of the window when the system can report it, otherwise the screen DC's vertical DPI.
// GetDpiForWindow is looked up by name once and cached in a static, so systems whose user32 lacks
// it still work. A null window always takes the screen path, and makeFonts relies on that to get
// the system DPI.
int windowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (window && getDpiForWindow)
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A zero or negative answer from the device falls back to 96.
  return dpi > 0 ? dpi : 96;
}

// Reads the item's current state first; if the item is not found (wrong id or position), nothing
// changes.
void setMenuState(HMENU menu, UINT id, bool byPosition, bool enabled, bool checked = false) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  if (!GetMenuItemInfoW(menu, id, byPosition, &info)) return;
  UINT state = (enabled ? MFS_ENABLED : MFS_DISABLED) | (checked ? MFS_CHECKED : MFS_UNCHECKED);
  // Only the disabled and checked bits are compared, so an item already in the wanted state is not
  // rewritten on every refresh.
  if ((info.fState & (MFS_DISABLED | MFS_CHECKED)) == (state & (MFS_DISABLED | MFS_CHECKED))) return;
  info.fState = state;
  SetMenuItemInfoW(menu, id, byPosition, &info);
}

// A 3-D picture for the commands the system's standard strip has none for.
void drawDeployPicture(HDC dc, int x, int size) {
  // Maps the 16-unit design grid onto the picture size, rounding as MulDiv does: at size 24, p(7)
  // = 168 / 16 = 10.5, which rounds to 11.
  auto p = [size](int v) { return MulDiv(v, size, 16); };
  HBRUSH wood = CreateSolidBrush(RGB(196, 140, 72)), arrow = CreateSolidBrush(RGB(24, 96, 200));
  HPEN edge = CreatePen(PS_SOLID, 1, RGB(84, 52, 20));
  // The previous pen and brush are kept so they can be selected back before the created objects
  // are deleted; a GDI object still selected into a DC should not be deleted.
  HGDIOBJ oldPen = SelectObject(dc, edge), oldBrush = SelectObject(dc, wood);
  Rectangle(dc, x + p(1), p(7), x + p(15), p(16));
  SelectObject(dc, arrow);
  // With the null pen, the arrow's shaft and head are filled without an outline.
  SelectObject(dc, GetStockObject(NULL_PEN));
  POINT head[] = {{x + p(3), p(4)}, {x + p(13), p(4)}, {x + p(8), p(10)}};
  Rectangle(dc, x + p(6), 0, x + p(10) + 1, p(5));
  Polygon(dc, head, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(wood);
  DeleteObject(arrow);
  DeleteObject(edge);
}

void drawExitPicture(HDC dc, int x, int size) {
  auto p = [size](int v) { return MulDiv(v, size, 16); };
  HBRUSH door = CreateSolidBrush(RGB(160, 40, 30));
  // The frame pen thickens only at sizes of 32 and above; at 16 and at 24 it is 1 pixel wide.
  HPEN frame = CreatePen(PS_SOLID, std::max(1, size / 16), RGB(90, 20, 10));
  HGDIOBJ oldPen = SelectObject(dc, frame), oldBrush = SelectObject(dc, door);
  Rectangle(dc, x + p(3), p(1), x + p(13), p(15));
  HBRUSH knob = CreateSolidBrush(RGB(250, 210, 60));
  SelectObject(dc, knob);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, x + p(9), p(7), x + p(12), p(10));
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(door);
  DeleteObject(knob);
  DeleteObject(frame);
}

}  // namespace

// The models are held by reference through BuilderModels; the view uses them but does not own
// them.
MainView::MainView(HINSTANCE instance, BuilderModels models, win32::Win32Ui& ui)
    : View(&ui, kAppTitle), instance_(instance), m_(models), windowUi_(ui) {}

// The toolbar does not take ownership of an image list set with TB_SETIMAGELIST, so the view
// destroys the strip itself.
MainView::~MainView() {
  if (font_) DeleteObject(font_);
  if (toolbarImages_) ImageList_Destroy(toolbarImages_);
}

// ---- creation ---------------------------------------------------------------------------------

bool MainView::registerClass() {
  // The icons are kept in a member so they stay loaded for as long as the class is registered.
  icons_ = loadIcons(instance_, IDI_PACKSMITH);
  return View::registerClass(instance_, kMainWindowClass, windowProc, icons_);
}

bool MainView::create() {
  if (!registerClass()) return false;
  // Fixed size: minimise and close boxes, no maximise, no sizing border.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  // CreateWindowExW sends WM_CREATE, which runs build(), so every control exists and the window
  // has its final size (from fitWindow) by the time this call returns.
  wnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClass, toWide(m_.main.Caption).c_str(), style, CW_USEDEFAULT,
                         CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance_, this);
  if (!wnd_) return false;
  // Registers refresh() with the Ui for this window, so the Ui can bring the window up to date
  // while it pumps messages.
  windowUi_.attach(wnd_, [this] { refresh(); });
  return true;
}

// The window is shown before the start-up message is posted, so the model's start-up handler runs
// against a visible window.
void MainView::show(int showCommand) {
  ShowWindow(wnd_, showCommand);
  UpdateWindow(wnd_);
  // Start-up belongs to the first activation; this covers a desktop that activates nothing.
  PostMessageW(wnd_, kStartUpMessage, 0, 0);
}

// The DPI must be read first: the fonts, the toolbar's picture size and every coordinate in
// layout() are derived from it.
void MainView::build() {
  dpi_ = windowDpi(wnd_);
  makeFonts();
  buildMenu();
  buildToolbar();
  status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, wnd_,
                            reinterpret_cast<HMENU>(IDC_STATUSBAR), instance_, nullptr);
  // Both progress bars are children of the status bar, so the rectangle that SB_GETRECT returns
  // for the status bar's second part can place them directly.
  progress_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, 0, 0, 10, 10, status_,
                              reinterpret_cast<HMENU>(IDC_PROGRESSBAR1), instance_, nullptr);
  // Range 0 to 100, so the model's progressPosition is read as a percentage of that range.
  SendMessageW(progress_, PBM_SETRANGE32, 0, 100);
  activity_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_MARQUEE, 0, 0, 10, 10, status_,
                              reinterpret_cast<HMENU>(IDC_ACTIVITY), instance_, nullptr);
  // The marquee moves every 30 ms while it is shown; refreshStatus decides whether it is visible.
  SendMessageW(activity_, PBM_SETMARQUEE, TRUE, 30);
  // Created hidden; refreshStatus shows it only while the model asks for it and the pages are
  // hidden.
  pleaseWait_ = CreateWindowExW(0, WC_STATICW, L"Please Wait...", WS_CHILD | SS_CENTER, 0, 0, 10, 10, wnd_,
                                reinterpret_cast<HMENU>(IDC_PLEASEWAIT), instance_, nullptr);
  // Created hidden; refreshEditor shows it when the model's pagesVisible is set.
  notebook_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 10, 10, wnd_,
                              reinterpret_cast<HMENU>(IDC_NOTEBOOK), instance_, nullptr);
  const wchar_t* names[] = {L"Setup Details", L"Setup Files", L"Registry Keys"};
  // The tab order matches the indices of pages_ and the model's pageIndex, which refreshEditor
  // clamps to 0..2.
  for (int i = 0; i < 3; ++i) {
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<wchar_t*>(names[i]);
    SendMessageW(notebook_, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&tab));
  }
  closeButton_ = CreateWindowExW(0, WC_BUTTONW, L"x", WS_CHILD | BS_PUSHBUTTON, 0, 0, 10, 10, wnd_,
                                 reinterpret_cast<HMENU>(IDC_BITBTN19), instance_, nullptr);
  pages_[0] = makeDetailsPage(*this);
  pages_[1] = makeFilesPage(*this);
  pages_[2] = makeRegistryPage(*this);
  // The pages are children of the main window, not of the tab control, so their position comes
  // from layout() and their z-order must be set explicitly.
  for (auto& page : pages_) page->create(instance_, wnd_);
  // The pages lie above the tab control, the close button above the tab row.
  for (auto& page : pages_) SetWindowPos(page->window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(closeButton_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // layout() places the controls for the current client size; fitWindow() then resizes the window
  // and runs layout() again.
  layout();
  fitWindow();
}

// Called again on a DPI change; the previous font is deleted before the new one replaces it.
void MainView::makeFonts() {
  if (font_) DeleteObject(font_);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  LOGFONTW lf = metrics.lfMessageFont;
  // The system gives the font for its own DPI; this window may be on a screen of another.
  const int systemDpi = windowDpi(nullptr);
  // Scales the system font height from the system DPI to this window's DPI: a height of -12 at 96
  // DPI becomes MulDiv(-12, 144, 96) = -18 on a 144-DPI screen.
  lf.lfHeight = MulDiv(lf.lfHeight, dpi_, systemDpi);
  font_ = CreateFontIndirectW(&lf);
}

// Item positions matter: refreshCommands addresses the Recent submenu as position 2 of the File
// menu and Deployment Mode as position 1 of the Tools menu, because submenus have no command id.
void MainView::buildMenu() {
  // A menu attached to a window with SetMenu is destroyed together with that window.
  menu_ = CreateMenu();
  fileMenu_ = CreatePopupMenu();
  recentMenu_ = CreatePopupMenu();
  AppendMenuW(fileMenu_, MF_STRING, IDM_NEW, L"New Project");
  AppendMenuW(fileMenu_, MF_STRING, IDM_OPEN, L"Open Project...");
  AppendMenuW(fileMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(recentMenu_), L"Recent");
  AppendMenuW(fileMenu_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(fileMenu_, MF_STRING, IDM_SAVE, L"Save Project");
  AppendMenuW(fileMenu_, MF_STRING, IDM_SAVEAS, L"Save Project As...");
  AppendMenuW(fileMenu_, MF_STRING, IDM_CLOSE, L"Close");
  AppendMenuW(fileMenu_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(fileMenu_, MF_STRING, IDM_EXIT, L"Exit");

  toolsMenu_ = CreatePopupMenu();
  modeMenu_ = CreatePopupMenu();
  // The two mode entries and the two compression entries get their check marks and enabled states
  // from refreshCommands, not here.
  AppendMenuW(modeMenu_, MF_STRING, IDM_MODE_SFX, L"Single SFX");
  AppendMenuW(modeMenu_, MF_STRING, IDM_MODE_FILES, L"Installation files");
  AppendMenuW(modeMenu_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(modeMenu_, MF_STRING, IDM_COMPRESSION_SMALL, L"Small download (solid LZMA)");
  AppendMenuW(modeMenu_, MF_STRING, IDM_COMPRESSION_FAST, L"Fast build (Deflate)");
  AppendMenuW(toolsMenu_, MF_STRING, IDM_DEPLOY, L"Deploy EXE");
  AppendMenuW(toolsMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(modeMenu_), L"Deployment Mode");
  AppendMenuW(toolsMenu_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(toolsMenu_, MF_STRING, IDM_SETTINGS, L"Settings...");

  // The Help menu's handle is not kept, because refreshCommands never changes its items.
  HMENU help = CreatePopupMenu();
  AppendMenuW(help, MF_STRING, IDM_HELP, L"On-Line Help...");
  AppendMenuW(help, MF_STRING, IDM_KNOWN_ISSUES, L"Known issues...");

  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(fileMenu_), L"&File");
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(toolsMenu_), L"&Tools");
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"&Help");
  SetMenu(wnd_, menu_);
}

void MainView::buildToolbar() {
  toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                             WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP | CCS_NODIVIDER, 0, 0, 0,
                             0, wnd_, reinterpret_cast<HMENU>(IDC_TOOLBAR), instance_, nullptr);
  SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);

  // The system's standard pictures where one fits, our own for Deploy EXE and Exit, all in one
  // strip of the size that suits the DPI.
  const bool large = dpi_ >= 120;
  const int size = large ? 24 : 16;
  toolbarImages_ = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 7, 0);
  // A hidden scratch toolbar exists only to load the common controls' standard bitmap into an
  // image list; the needed pictures are copied out as icons before it is destroyed.
  HWND scratch = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD, 0, 0, 0, 0, wnd_, nullptr, instance_, nullptr);
  SendMessageW(scratch, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(scratch, TB_LOADIMAGES, large ? IDB_STD_LARGE_COLOR : IDB_STD_SMALL_COLOR,
               reinterpret_cast<LPARAM>(HINST_COMMCTRL));
  auto standard = reinterpret_cast<HIMAGELIST>(SendMessageW(scratch, TB_GETIMAGELIST, 0, 0));
  // Copies one standard picture into the strip; if the standard list could not be loaded, nothing
  // is copied from it.
  auto addStandard = [&](int index) {
    HICON icon = standard ? ImageList_GetIcon(standard, index, ILD_TRANSPARENT) : nullptr;
    ImageList_AddIcon(toolbarImages_, icon);
    if (icon) DestroyIcon(icon);
  };
  // Renders a picture into a 32-bit top-down DIB (the negative height makes row 0 the top), filled
  // first with magenta; ImageList_AddMasked then treats every magenta pixel as transparent.
  auto addDrawn = [&](void (*draw)(HDC, int, int)) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, picture);
    RECT all{0, 0, size, size};
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, key);
    DeleteObject(key);
    draw(dc, 0, size);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ImageList_AddMasked(toolbarImages_, picture, RGB(255, 0, 255));
    DeleteObject(picture);
    DeleteObject(mask);
  };
  // The order of these seven calls fixes the picture indices 0 to 6 that kToolButtons refers to.
  addStandard(STD_FILENEW);
  addStandard(STD_FILEOPEN);
  addStandard(STD_FILESAVE);
  addDrawn(drawDeployPicture);
  addStandard(STD_PROPERTIES);
  addDrawn(drawExitPicture);
  addStandard(STD_HELP);
  DestroyWindow(scratch);
  SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(toolbarImages_));

  std::vector<TBBUTTON> buttons;
  for (const ToolButton& b : kToolButtons) {
    TBBUTTON button{};
    if (b.command) {
      button.iBitmap = b.image;
      button.idCommand = b.command;
      button.fsState = TBSTATE_ENABLED;
      button.fsStyle = BTNS_BUTTON;
    } else {
      button.iBitmap = b.image < 0 ? 0 : MulDiv(8, dpi_, 96);  // the spring before Help: sized in layout()
      button.fsStyle = BTNS_SEP;
    }
    buttons.push_back(button);
  }
  // Adds every entry in one call, buttons and separators alike; the spring's width is set later by
  // layout().
  SendMessageW(toolbar_, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
}

// The client area is fixed: 744 by 473 pixels at 96 DPI, scaled to the window's DPI.
void MainView::fitWindow() {
  // The current styles are read back so AdjustWindowRectEx computes the frame this window actually
  // has; TRUE below accounts for the menu bar.
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(wnd_, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(wnd_, GWL_EXSTYLE));
  const int width = MulDiv(kClientWidth, dpi_, 96), height = MulDiv(kClientHeight, dpi_, 96);
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, TRUE, exStyle);
  int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
  SetWindowPos(wnd_, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  // A menu bar that wraps takes more room than the adjustment assumed; correct for what is.
  RECT client;
  GetClientRect(wnd_, &client);
  // If the menu bar wraps onto a second row, the client area comes out shorter, for example by 19
  // pixels, and outerHeight grows by exactly that amount.
  outerWidth += width - client.right;
  outerHeight += height - client.bottom;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Centres the window on the primary monitor's work area, which leaves out the taskbar.
  SetWindowPos(wnd_, nullptr, work.left + (work.right - work.left - outerWidth) / 2,
               work.top + (work.bottom - work.top - outerHeight) / 2, outerWidth, outerHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Controls are placed again because the client size may have changed since build() called
  // layout().
  layout();
}

void MainView::layout() {
  // Converts 96-DPI pixels to this window's DPI: px(8) is 12 at 144 DPI.
  auto px = [this](int v) { return MulDiv(v, dpi_, 96); };
  RECT client;
  GetClientRect(wnd_, &client);
  // Autosizing first makes the item rectangles read below match the current button sizes.
  SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
  // The spring before Help takes what the other buttons leave of the toolbar's width.
  int used = 0;
  const int count = int(SendMessageW(toolbar_, TB_BUTTONCOUNT, 0, 0));
  int springIndex = -1;
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    SendMessageW(toolbar_, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b));
    // Only the spring separator has width 0; the gap separators were given 8 pixels at 96 DPI or
    // more, so they count as used space.
    if ((b.fsStyle & BTNS_SEP) && b.iBitmap == 0) {
      springIndex = i;
      continue;
    }
    RECT r{};
    SendMessageW(toolbar_, TB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
    used += r.right - r.left;
  }
  if (springIndex >= 0) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_SIZE | TBIF_BYINDEX;
    // Example: a client width of 744 with 200 pixels used by the other items at 96 DPI gives a
    // spring of 744 - 200 - 8 = 536; a narrower window gives 0 rather than a negative width.
    info.cx = static_cast<WORD>(std::max(0, int(client.right) - used - px(8)));
    SendMessageW(toolbar_, TB_SETBUTTONINFOW, WPARAM(springIndex), reinterpret_cast<LPARAM>(&info));
  }
  // Autosizing again lets the toolbar take its final size after the spring has changed.
  SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
  SendMessageW(toolbar_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // WM_SIZE makes the status bar move itself to the bottom of the parent at its own height.
  SendMessageW(status_, WM_SIZE, 0, 0);
  // The first part ends kStatusProgressWidth scaled pixels before the right edge; -1 makes the
  // second part run to the edge.
  int parts[2] = {int(client.right) - px(kStatusProgressWidth), -1};
  SendMessageW(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
  RECT part{};
  SendMessageW(status_, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
  // Both bars share the inset rectangle of the second part; refreshStatus never shows both at
  // once.
  InflateRect(&part, -px(2), -px(2));
  MoveWindow(progress_, part.left, part.top, part.right - part.left, part.bottom - part.top, FALSE);
  MoveWindow(activity_, part.left, part.top, part.right - part.left, part.bottom - part.top, FALSE);

  RECT bar{}, statusRect{};
  GetWindowRect(toolbar_, &bar);
  GetWindowRect(status_, &statusRect);
  // The tab control starts 2 scaled pixels below the toolbar and ends 2 above the status bar.
  const int top = bar.bottom - bar.top + px(2);
  const int bottom = client.bottom - (statusRect.bottom - statusRect.top) - px(2);
  SendMessageW(notebook_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  MoveWindow(notebook_, px(4), top, client.right - px(8), bottom - top, FALSE);
  MoveWindow(pleaseWait_, 0, (top + bottom) / 2 - px(10), client.right, px(20), FALSE);
  SendMessageW(pleaseWait_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SendMessageW(closeButton_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  RECT tab{};
  SendMessageW(notebook_, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
  // The close button is a square as tall as the first tab minus 2 pixels, but never smaller than
  // 16 scaled pixels.
  const int close = std::max<int>(tab.bottom - tab.top - px(2), px(16));
  MoveWindow(closeButton_, client.right - px(6) - close, top + px(1), close, close, FALSE);

  // TCM_ADJUSTRECT with FALSE turns the tab control's rectangle into its display area; the offset
  // converts it into main-window coordinates, since the pages are children of the main window.
  RECT area{0, 0, client.right - px(8), bottom - top};
  SendMessageW(notebook_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  OffsetRect(&area, px(4), top);
  for (auto& page : pages_) page->layout(area, dpi_, font_);
  // The MoveWindow calls above did not repaint, so the whole window and its children are
  // invalidated once here.
  RedrawWindow(wnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---- the message loop and the end ---------------------------------------------------------

int MainView::run() { return windowUi_.messageLoop(); }

void MainView::endProgram() {
  // ended_ makes this run once; refresh() and WM_COMMAND also stop working once it is set.
  if (ended_) return;
  ended_ = true;
  // The process ends with the main window.
  DestroyWindow(wnd_);
  // Ended from inside another handler's box (Exit chosen while a box was closing): the box's own
  // loop would take the quit message, and the handlers below have nothing left to do.
  if (handlersRunning() > 1) ExitProcess(static_cast<UINT>(m_.main.ExitCode));
  // Posting the quit message with the model's exit code ends the message loop that run() is in.
  PostQuitMessage(m_.main.ExitCode);
}

// ---- window procedure -----------------------------------------------------------------------

LRESULT MainView::windowMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // wnd_ is set this early because build() runs during WM_CREATE, before CreateWindowExW has
    // returned the handle.
    case WM_NCCREATE:
      wnd_ = window;
      break;
    case WM_CREATE:
      build();
      return 0;
    case WM_ACTIVATE:
      // Posted rather than called, so start-up runs after the activation itself has finished.
      if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(wnd_, kStartUpMessage, 0, 0);
      break;
    case kStartUpMessage:
      startUp();
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Enter and Escape reach the window as IDOK and IDCANCEL through the dialog keys; they
      // are no commands of this window.
      if (ended_ || id == IDOK || id == IDCANCEL) return 0;
      controlEvent(id, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // Supplies each toolbar button's tooltip from kToolButtons; the static string keeps the text
      // alive after this handler returns, because the tooltip reads the pointer afterwards.
      if (header->code == TTN_GETDISPINFOW) {
        auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        for (const ToolButton& b : kToolButtons)
          if (b.command && UINT_PTR(b.command) == header->idFrom) {
            static std::wstring hint;
            hint = toWide(b.hint);
            tip->lpszText = hint.data();
          }
        return 0;
      }
      // A selection change made while the view is refreshing is not written back into the model.
      if (header->idFrom == IDC_NOTEBOOK && header->code == TCN_SELCHANGE && !refreshing()) {
        handle([&] { m_.main.pageIndex = int(SendMessageW(notebook_, TCM_GETCURSEL, 0, 0)); });
        return 0;
      }
      break;
    }
    case WM_TIMER:
      // The timer is killed before the handler runs, so each SetTimer produces a single tick;
      // showSecondaryWindows starts it again if needed.
      if (wParam == kReleaseTimer) {
        KillTimer(wnd_, kReleaseTimer);
        timerRunning_ = false;
        handle([&] { m_.release.Timer1Timer(); });
        return 0;
      }
      break;
    case WM_ENTERIDLE:
      // A box or dialog a handler opened is waiting for the user: the window shows what the
      // handler has done so far (a list tinted while it is edited, buttons hidden).
      refresh();
      break;
    case WM_SETCURSOR:
      // While the Ui reports that it is busy, the wait cursor replaces any cursor the window would
      // set.
      if (windowUi_.busy()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // Closing goes to the model's exit handler; the window is destroyed only when the model sets
      // Terminated and refresh() calls endProgram.
      closeRequested();
      return 0;
    case WM_DPICHANGED:
      // The new DPI comes from HIWORD(wParam); the suggested rectangle in lParam is not used,
      // because fitWindow computes the size and centres the window itself.
      dpi_ = HIWORD(wParam);
      makeFonts();
      fitWindow();
      return 0;
    case WM_DESTROY:
      // Nothing to do here; the quit message was already posted by endProgram.
      return 0;
  }
  return DefWindowProcW(wnd_, msg, wParam, lParam);
}

// ---- events -----------------------------------------------------------------------------------

void MainView::startUp() {
  handle([&] { m_.main.FormActivate(); });
}

void MainView::closeRequested() {
  handle([&] { m_.main.btnexitClick(); });
}

// Returns true for every command id this window knows, even when the command was disabled and
// ignored, and false for any other id.
bool MainView::command(int id, int, HWND) {
  MainModel& m = m_.main;
  // A person cannot start a disabled command; a message that says otherwise is ignored.
  auto when = [](bool enabled, auto&& f) {
    if (enabled) f();
    return true;
  };
  // Maps recent-menu ids to handlers by slot: IDM_RECENT_FIRST + 2 calls recent3Click.
  static constexpr void (MainModel::*kRecentClicks[kRecentMax])() = {
      &MainModel::recent1Click, &MainModel::recent2Click, &MainModel::recent3Click,
      &MainModel::recent4Click, &MainModel::recent5Click, &MainModel::Recent6Click,
      &MainModel::Recent7Click, &MainModel::Recent8Click, &MainModel::Recent9Click};
  if (id >= IDM_RECENT_FIRST && id < IDM_RECENT_FIRST + kRecentMax)
    return when(m.Recent.enabled, [&] { (m.*kRecentClicks[id - IDM_RECENT_FIRST])(); });
  switch (id) {
    case IDM_NEW:
      return when(m.btnNew.enabled, [&] { m.btnNewClick(); });
    case IDM_OPEN:
      return when(m.btnOpen.enabled, [&] { m.btnOpenClick(); });
    case IDM_SAVE:
      return when(m.btnSave.enabled, [&] { m.btnSaveClick(); });
    case IDM_SAVEAS:
      return when(m.SaveAs1.enabled, [&] { m.SaveAs1Click(); });
    case IDM_CLOSE:
      return when(m.Close1.enabled, [&] { m.Close1Click(); });
    case IDC_BITBTN19:
      // The close button also needs the model's visible flag, not only enabled, before it runs
      // Close1Click.
      return when(m.closeButton.visible && m.closeButton.enabled, [&] { m.Close1Click(); });
    case IDM_EXIT:
      // Exit, Online Help and Known issues run without checking any enabled flag.
      m.btnexitClick();
      return true;
    case IDM_DEPLOY:
      return when(m.btnDeploy.enabled, [&] { m.btnDeployClick(); });
    case IDM_MODE_SFX:
      return when(m.DeploymentMode1.enabled, [&] { m.modeSFXClick(); });
    case IDM_MODE_FILES:
      return when(m.DeploymentMode1.enabled, [&] { m.modeFilesClick(); });
    case IDM_COMPRESSION_SMALL:
      return when(m.DeploymentMode1.enabled, [&] { m.compressionSmallClick(); });
    case IDM_COMPRESSION_FAST:
      return when(m.DeploymentMode1.enabled, [&] { m.compressionFastClick(); });
    case IDM_SETTINGS:
      return when(m.btnSettings.enabled, [&] { m.btnSettingsClick(); });
    case IDM_HELP:
      m.OnLineHelp1Click();
      return true;
    case IDM_KNOWN_ISSUES:
      m.Knownissues1Click();
      return true;
  }
  return false;
}

// ---- refresh ----------------------------------------------------------------------------------

void MainView::refresh() {
  // Nothing is refreshed before the window exists or after the program has ended.
  if (!wnd_ || ended_) return;
  // Terminated is checked before the re-entry guard, so whichever handler sets it ends the program
  // at the next refresh.
  if (m_.main.Terminated) {
    endProgram();
    return;
  }
  // A refresh already in progress is not entered again.
  if (refreshing()) return;
  View::refresh();
  showSecondaryWindows();
}

void MainView::refreshControls() {
  win32::setControlText(wnd_, m_.main.Caption);
  refreshCommands();
  refreshRecentMenu();
  refreshStatus();
  refreshEditor();
}

void MainView::refreshCommands() {
  const MainModel& m = m_.main;
  auto button = [this](int id, const ControlState& c) {
    const bool on = c.enabled && c.visible;
    // The button is changed only when its enabled state differs from the wanted one; a hidden
    // model control shows as a disabled button.
    if ((SendMessageW(toolbar_, TB_ISBUTTONENABLED, WPARAM(id), 0) != 0) != on)
      SendMessageW(toolbar_, TB_ENABLEBUTTON, WPARAM(id), MAKELONG(on, 0));
  };
  button(IDM_NEW, m.btnNew);
  button(IDM_OPEN, m.btnOpen);
  button(IDM_SAVE, m.btnSave);
  button(IDM_DEPLOY, m.btnDeploy);
  button(IDM_SETTINGS, m.btnSettings);
  button(IDM_EXIT, m.btnexit);
  button(IDM_HELP, m.btnHelp);

  setMenuState(fileMenu_, IDM_NEW, false, m.NewProject1.enabled);
  setMenuState(fileMenu_, IDM_OPEN, false, m.OpenProject1.enabled);
  // Position 2 of the File menu, because a submenu has no command id.
  setMenuState(fileMenu_, 2, true, m.Recent.enabled);  // the "Recent" submenu
  setMenuState(fileMenu_, IDM_SAVE, false, m.SaveProject1.enabled);
  setMenuState(fileMenu_, IDM_SAVEAS, false, m.SaveAs1.enabled);
  setMenuState(fileMenu_, IDM_CLOSE, false, m.Close1.enabled);
  setMenuState(fileMenu_, IDM_EXIT, false, m.Exit1.enabled);
  setMenuState(toolsMenu_, IDM_DEPLOY, false, m.DeployEXE1.enabled);
  setMenuState(toolsMenu_, 1, true, m.DeploymentMode1.enabled);  // the "Deployment Mode" submenu
  setMenuState(toolsMenu_, IDM_SETTINGS, false, m.Settings1.enabled);
  setMenuState(modeMenu_, IDM_MODE_SFX, false, m.modeSFX.enabled, m.modeSFX.checked);
  setMenuState(modeMenu_, IDM_MODE_FILES, false, m.modeFiles.enabled, m.modeFiles.checked);
  // Folder mode always writes Deflate, so the choice applies to Single SFX only.
  setMenuState(modeMenu_, IDM_COMPRESSION_SMALL, false, m.modeSFX.checked, m.compressionSmall.checked);
  setMenuState(modeMenu_, IDM_COMPRESSION_FAST, false, m.modeSFX.checked, m.compressionFast.checked);
}

// Menus have no hidden entries: the Recent submenu holds exactly the entries that show.
void MainView::refreshRecentMenu() {
  std::vector<text> shown;
  for (const ControlState& item : m_.main.recent.menu)
    if (item.visible) shown.push_back(item.caption);
  // The menu is rebuilt only when the captions of the visible entries change.
  if (shown == recentShown_) return;
  while (GetMenuItemCount(recentMenu_) > 0) DeleteMenu(recentMenu_, 0, MF_BYPOSITION);
  for (int n = 0; n < kRecentMax; ++n) {
    const ControlState& item = m_.main.recent.menu[size_t(n)];
    if (!item.visible) continue;
    // The id keeps the model's slot number, not the position in the menu: with slots 0 and 3
    // visible, the ids are IDM_RECENT_FIRST + 0 and + 3, and command() maps them back to
    // recent1Click and recent4Click.
    AppendMenuW(recentMenu_, MF_STRING | (item.enabled ? 0 : MF_GRAYED), UINT_PTR(IDM_RECENT_FIRST + n),
                toWide(item.caption).c_str());
  }
  recentShown_ = shown;
}

void MainView::refreshStatus() {
  const MainModel& m = m_.main;
  const std::wstring status = toWide(m.StatusText);
  // The current text is read first so that an unchanged status text is not set again; 512
  // characters are compared.
  wchar_t current[512] = {};
  SendMessageW(status_, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(current));
  if (status != current) SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(status.c_str()));
  win32::setControlVisible(progress_, m.progressVisible);
  win32::setControlProgress(progress_, m.progressPosition);
  // The marquee shares the progress bar's rectangle, so it is hidden whenever the progress bar
  // shows.
  win32::setControlVisible(activity_, m.activityVisible && !m.progressVisible);
  win32::setControlVisible(pleaseWait_, m.pleaseWaitVisible && !m.pagesVisible);
}

void MainView::refreshEditor() {
  const MainModel& m = m_.main;
  // An out-of-range pageIndex selects a tab at the end of the range: 5 becomes 2 and -1 becomes 0.
  const int index = std::clamp(m.pageIndex, 0, 2);
  if (SendMessageW(notebook_, TCM_GETCURSEL, 0, 0) != index) SendMessageW(notebook_, TCM_SETCURSEL, WPARAM(index), 0);
  for (auto& page : pages_) page->refresh();
  // -1 means no page is shown while the model hides the pages.
  const int shown = m.pagesVisible ? index : -1;
  win32::setControlVisible(notebook_, m.pagesVisible);
  win32::setControlVisible(closeButton_, m.pagesVisible && m.closeButton.visible);
  win32::setControlEnabled(closeButton_, m.closeButton.enabled);
  if (shown != shownPage_) {
    HWND focus = GetFocus();
    for (int p = 0; p < 3; ++p)
      if (p != shown) {
        // Focus inside a page that is about to be hidden is moved to the main window first, so the
        // focus does not stay on a hidden control.
        if (focus && IsChild(pages_[size_t(p)]->window(), focus)) SetFocus(wnd_);
        ShowWindow(pages_[size_t(p)]->window(), SW_HIDE);
      }
    // SW_SHOWNA shows the page without activating it.
    if (shown >= 0) ShowWindow(pages_[size_t(shown)]->window(), SW_SHOWNA);
    shownPage_ = shown;
    // A page appears whole at once, not control by control as the queue gets round to it.
    RedrawWindow(wnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

// The secondary windows show whenever their models ask; each view follows its model from then on.
void MainView::showSecondaryWindows() {
  // Each flag makes its dialog open once per period of the model's Visible flag; clearing Visible
  // resets the flag, so the next request opens the dialog again.
  if (m_.options.Visible && !optionsShown_) {
    optionsShown_ = true;
    showOptionsDialog(instance_, wnd_, m_.options, &windowUi_);
  }
  if (!m_.options.Visible) optionsShown_ = false;
  if (m_.files.Visible && !filesShown_) {
    filesShown_ = true;
    showEditFileDialog(instance_, wnd_, m_.files, &windowUi_);
  }
  if (!m_.files.Visible) filesShown_ = false;
  if (m_.release.Visible && !releaseShown_) {
    releaseShown_ = true;
    showNewReleaseWindow(instance_, wnd_, m_.release, &windowUi_);
  }
  if (!m_.release.Visible) releaseShown_ = false;
  if (m_.release.Timer1Enabled && !timerRunning_) {
    // The interval is at least 1 ms, so an interval of 0 or less becomes 1; timerRunning_ is set
    // only if SetTimer succeeded.
    timerRunning_ = SetTimer(wnd_, kReleaseTimer, UINT(std::max(1, m_.release.Timer1Interval)), nullptr) != 0;
  } else if (!m_.release.Timer1Enabled && timerRunning_) {
    KillTimer(wnd_, kReleaseTimer);
    timerRunning_ = false;
  }
}

}  // namespace qh::builder::ui

#ifndef OEMRESOURCE
#define OEMRESOURCE  // the system's tick bitmap for the removal rows
#endif
#include "installer/ui/wizard_view.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>

#include "installer/setup_switches.h"
#include "installer/ui/gradient.h"
#include "installer/wizard_texts.h"
#include "platform/win32/win32_controls.h"

namespace qh::installer::ui {

using win32::fontLike;
using win32::joinLines;
using win32::windowText;

namespace {

constexpr UINT kStartUpMessage = WM_APP + 1;

// The fixed client area at 96 DPI, and the parts of it.
constexpr int kClientWidth = 506, kClientHeight = 348;
constexpr int kBandHeight = 58, kButtonStrip = 48, kMargin = 12;
constexpr int kButtonWidth = 80, kButtonHeight = 25, kButtonGap = 8, kPicture = 32;
// The size every page template declares, in dialog units.
constexpr int kPageWidthDlu = 337, kPageHeightDlu = 148;

// The page whose dialog holds control `id` (controls are numbered by page: 1100 + 100 * page).
int pageOfControl(int id) { return id >= 1100 && id < 1100 + 100 * QH_PAGE_COUNT ? (id - 1100) / 100 : -1; }

}  // namespace

WizardView::WizardView(HINSTANCE instance, InstallerWizard& model, Win32Ui& ui, std::vector<text> args,
                       bool unattended)
    : View(&ui, u"Error"), instance_(instance), model_(model), windowUi_(ui), args_(std::move(args)),
      unattended_(unattended) {}

WizardView::~WizardView() {
  for (HGDIOBJ font : {headingFont_, boldFont_, boldItalicFont_})
    if (font) DeleteObject(font);
  if (picture_) DestroyIcon(picture_);
  if (tick_) DeleteObject(tick_);
}

// ---- creation ---------------------------------------------------------------------------------

bool WizardView::registerClasses() {
  if (!registerGradientClass(instance_)) return false;
  icons_ = loadIcons(instance_, IDI_SETUP);
  // The installer window is a dialog of its own class, so it carries the program's icon and
  // can be told apart from every other dialog on the desktop. The application window is
  // invisible itself: it carries the application title on the taskbar, which a tool window
  // does not get.
  return registerClass(instance_, kWizardClass, DefDlgProcW, icons_, DLGWINDOWEXTRA) &&
         registerClass(instance_, kApplicationClass, windowProc, icons_);
}

bool WizardView::create() {
  if (!registerClasses()) return false;
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi_ <= 0) dpi_ = 96;

  app_ = CreateWindowExW(0, kApplicationClass, toWide(texts::kAppTitle).c_str(),
                         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                         GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr,
                         instance_, this);
  if (!app_) return false;
  wnd_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_WIZARD), app_, dialogProc, reinterpret_cast<LPARAM>(this));
  if (!wnd_) return false;

  windowUi_.attach(wnd_, [this] { refresh(); });
  model_.onEnd = [this] { endProgram(); };
  model_.onRefresh = [this] {
    refresh();
    paintNow();
  };
  ShowWindow(app_, SW_SHOWNOACTIVATE);
  ShowWindow(wnd_, SW_SHOW);
  SetForegroundWindow(wnd_);
  // Start-up belongs to the first activation; this covers a desktop that activates nothing.
  PostMessageW(wnd_, kStartUpMessage, 0, 0);
  return true;
}

void WizardView::initFrame(HWND window) {
  wnd_ = window;
  for (int p = 0; p < QH_PAGE_COUNT; ++p) {
    pages_[p] = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_PAGE_FIRST + p), window, dialogProc,
                                   reinterpret_cast<LPARAM>(this));
    // The page's own ID, so a page can be found like any control.
    SetWindowLongPtrW(pages_[p], GWLP_ID, IDD_PAGE_FIRST + p);
  }
  makeFonts();
  GradientStyle strip;
  strip.beginColour = RGB(0, 51, 153);
  strip.endColour = GetSysColor(COLOR_BTNFACE);
  strip.bands = 128;
  setGradientStyle(item(IDC_GRADIENT), strip);
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icons_.big));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons_.small));

  tick_ = static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(OBM_CHECK), IMAGE_BITMAP, 0, 0, 0));
  for (int r = 0; r < 3; ++r)
    SendDlgItemMessageW(pages_[page::UnInstall], IDC_IMAGEREM_FIRST + r, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(tick_));
  layout();
  refresh();
}

void WizardView::makeFonts() {
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(wnd_, WM_GETFONT, 0, 0));
  boldFont_ = fontLike(dialogFont, true, false);
  boldItalicFont_ = fontLike(dialogFont, true, true);
  LOGFONTW heading{};
  heading.lfHeight = -MulDiv(12, dpi_, 72);
  heading.lfWeight = FW_BOLD;
  heading.lfCharSet = DEFAULT_CHARSET;
  heading.lfQuality = CLEARTYPE_QUALITY;
  lstrcpyW(heading.lfFaceName, L"Arial");
  headingFont_ = CreateFontIndirectW(&heading);

  SendMessageW(item(IDC_HEADING), WM_SETFONT, reinterpret_cast<WPARAM>(headingFont_), FALSE);
  for (int id : {IDC_WELCOME_LINE, IDC_REMOVAL_TITLE, IDC_FEEDBACK_TITLE, IDC_LABEL31, IDC_SUMMARY_FOLDER_LABEL,
                 IDC_SUMMARY_TYPE_LABEL, IDC_SUMMARY_STARTMENU_LABEL, IDC_SUMMARY_DESKTOP_LABEL})
    SendMessageW(item(id), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
  for (int id : {IDC_LABEL24, IDC_LABEL35})
    SendMessageW(item(id), WM_SETFONT, reinterpret_cast<WPARAM>(boldItalicFont_), FALSE);
}

// The window has a fixed client area, scaled to the system's DPI; the frame is laid out in
// pixels so it fills exactly that area whatever the dialog font measures.
void WizardView::layout() {
  auto px = [this](int v) { return MulDiv(v, dpi_, 96); };
  const int width = px(kClientWidth), height = px(kClientHeight);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(wnd_, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(wnd_, GWL_EXSTYLE));
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(wnd_, HWND_TOPMOST, work.left + (work.right - work.left - outerWidth) / 2,
               work.top + (work.bottom - work.top - outerHeight) / 2, outerWidth, outerHeight, SWP_NOACTIVATE);

  RECT client;
  GetClientRect(wnd_, &client);
  const int w = client.right, h = client.bottom;
  const int band = px(kBandHeight), strip = std::max(1, px(1)), picture = px(kPicture);
  MoveWindow(item(IDC_HEADING), px(kMargin), px(8), w - 3 * px(kMargin) - picture, band - px(16), FALSE);
  MoveWindow(item(IDC_IMAGE1), w - px(kMargin) - picture, (band - picture) / 2, picture, picture, FALSE);
  MoveWindow(item(IDC_GRADIENT), 0, band, w, strip, FALSE);

  const int pagesTop = band + strip, pagesBottom = h - px(kButtonStrip);
  for (HWND page : pages_) {
    MoveWindow(page, 0, pagesTop, w, pagesBottom - pagesTop, FALSE);
    fitPage(page, w, pagesBottom - pagesTop);
  }
  MoveWindow(item(IDC_BEVEL), 0, pagesBottom, w, 2, FALSE);

  const int buttonTop = pagesBottom + (px(kButtonStrip) - px(kButtonHeight)) / 2;
  const int bw = px(kButtonWidth), bh = px(kButtonHeight);
  MoveWindow(item(IDC_BUTTON1), px(kMargin), buttonTop, bw, bh, FALSE);
  MoveWindow(item(IDC_BUTTON2), w - px(kMargin) - bw, buttonTop, bw, bh, FALSE);
  MoveWindow(item(IDC_BUTTON3), w - px(kMargin) - 2 * bw - px(kButtonGap), buttonTop, bw, bh, FALSE);
  RedrawWindow(wnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Dialog units follow the dialog font, whose size differs between systems; the window's size
// does not. Each page's controls are scaled so the declared page fills the page area exactly.
void WizardView::fitPage(HWND page, int width, int height) {
  if (GetPropW(page, L"QhFitted")) return;  // positions are scaled once, from the template's
  SetPropW(page, L"QhFitted", reinterpret_cast<HANDLE>(1));
  RECT declared{0, 0, kPageWidthDlu, kPageHeightDlu};
  MapDialogRect(page, &declared);
  if (declared.right <= 0 || declared.bottom <= 0) return;
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    const int left = MulDiv(r.left, width, declared.right), top = MulDiv(r.top, height, declared.bottom);
    const int right = MulDiv(r.right, width, declared.right), bottom = MulDiv(r.bottom, height, declared.bottom);
    MoveWindow(child, left, top, right - left, bottom - top, FALSE);
  }
}

// ---- the message loop and the end ---------------------------------------------------------

int WizardView::run() {
  windowUi_.messageLoop();
  endProgram();
  return 0;
}

void WizardView::endProgram() {
  // Every end of the installer ends the process at once, with the exit code the model chose.
  ExitProcess(UINT(closeLog(model_.log, model_.exitCode)));
}

// ---- window procedures --------------------------------------------------------------------

// The installer window and its pages.
INT_PTR WizardView::dialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The installer window comes first; its pages are made while it starts.
      if (wnd_) return FALSE;  // a page: no focus on a page while it is hidden
      initFrame(window);
      // A wizard starts with the keyboard on Next, not on the first button (Cancel).
      SetFocus(GetDlgItem(window, IDC_BUTTON2));
      return FALSE;
    case WM_COMMAND:
      return !model_.ended && controlEvent(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SETCURSOR:
      if (windowUi_.busy()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
  }
  return window == wnd_ ? frameMessage(message, wParam, lParam) : FALSE;
}

// The application window.
LRESULT WizardView::windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // Choosing the taskbar entry brings the installer window forward.
      if (LOWORD(wParam) != WA_INACTIVE && wnd_ && IsWindowEnabled(wnd_)) {
        SetActiveWindow(wnd_);
        return 0;
      }
      break;
    case WM_CLOSE:
      closeRequested();
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR WizardView::frameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(wnd_, kStartUpMessage, 0, 0);
      return FALSE;
    case kStartUpMessage:
      startUp();
      return TRUE;
    case WM_CLOSE:
      closeRequested();
      return TRUE;
    case WM_ERASEBKGND: {
      // The heading band is white; the rest of the window has the face colour.
      HDC dc = reinterpret_cast<HDC>(wParam);
      RECT client;
      GetClientRect(wnd_, &client);
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      RECT band = client;
      band.bottom = MulDiv(kBandHeight, dpi_, 96);
      FillRect(dc, &band, GetSysColorBrush(COLOR_WINDOW));
      SetWindowLongPtrW(wnd_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id == IDC_HEADING || id == IDC_IMAGE1) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
      }
      return FALSE;
    }
  }
  return FALSE;
}

// ---- events -----------------------------------------------------------------------------------

void WizardView::startUp() {
  if (unattended_) return runUnattended();
  guardedCommand(kStartUpMessage, 0, nullptr);
}

// The whole run inside the first activation, as the Next press that starts a run holds it; the
// activations its message pumps bring start nothing again.
void WizardView::runUnattended() {
  if (runStarted_) return;
  runStarted_ = true;
  try {
    model_.runUnattended(args_);
  } catch (const std::exception& e) {
    logLine(model_.log, u"Error", fromUtf8(e.what()));
    model_.exitCode = kExitRunFailed;
  }
  endProgram();
}

bool WizardView::command(int id, int code, HWND control) {
  InstallerWizard& m = model_;
  const bool clicked = code == BN_CLICKED;
  const bool focused = code == BN_SETFOCUS;
  const bool changed = code == EN_CHANGE;
  auto ticked = [control] { return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED; };

  if (id >= IDC_GROUP_FIRST && id < IDC_GROUP_FIRST + kOptionalGroups) {
    if (clicked) m.groupBoxes[id - IDC_GROUP_FIRST].checked = ticked();
    return clicked;
  }
  if (id >= IDC_ACHECK_FIRST && id < IDC_ACHECK_FIRST + kAssociationBoxes) {
    if (clicked) m.aCheck[id - IDC_ACHECK_FIRST].checked = ticked();
    return clicked;
  }
  switch (id) {
    case IDC_BUTTON1:
      if (clicked) m.Button1Click();
      return clicked;
    case IDC_BUTTON2:
      if (clicked) m.Button2Click();
      return clicked;
    case IDC_BUTTON3:
      if (clicked) m.Button3Click();
      return clicked;
    case IDCANCEL:  // the close button, and the Escape key as it
      m.FormCloseQuery();
      return true;
    case kStartUpMessage:  // the first activation (no control has this ID)
      m.FormActivate(args_);
      return true;
    case IDC_CHECKBOX1:
      if (clicked) m.CheckBox1.checked = ticked();
      if (clicked || focused) m.CheckBox1Click();
      return clicked || focused;
    case IDC_RADIOBUTTON1:
      if (clicked) m.RadioButton1Click();
      return clicked;
    case IDC_RADIOBUTTON4:
      if (clicked) m.RadioButton4Click();
      return clicked;
    case IDC_RADIOBUTTON5:
      if (clicked) m.RadioButton5Click();
      return clicked;
    case IDC_RADIOBUTTON2:
      if (clicked || focused) m.RadioButton2Click();
      return clicked || focused;
    case IDC_RADIOBUTTON3:
      if (clicked || focused) m.RadioButton3Click();
      return clicked || focused;
    case IDC_DIRECTORYEDIT1:
      if (changed) m.DirectoryEdit1 = windowText(control);
      return changed;
    case IDC_DIRECTORYEDIT1_BUTTON:
      if (clicked) m.DirectoryEdit1ButtonClick();
      return clicked;
    case IDC_EDIT1:
      if (changed) m.Edit1 = windowText(control);
      return changed;
    case IDC_CHECKBOX9:
      if (clicked) m.CheckBox9.checked = ticked();
      return clicked;
    case IDC_BUTTON4:
      if (clicked) m.Button4Click();
      return clicked;
    case IDC_BUTTON5:
      if (clicked) m.Button5Click();
      return clicked;
    case IDC_CHECKBOX6:
      if (clicked) m.CheckBox6.checked = ticked();
      return clicked;
    case IDC_MEMO2:
      if (changed) m.Memo2 = windowText(control);
      return changed;
  }
  return false;
}

// The title-bar close button (and Alt+F4, Escape): the model decides.
void WizardView::closeRequested() {
  guardedCommand(IDCANCEL, BN_CLICKED, nullptr);
}

// ---- refresh ----------------------------------------------------------------------------------

void WizardView::refresh() {
  if (wnd_ && model_.ended) endProgram();
  View::refresh();
}

bool WizardView::installing() const {
  return model_.busy && model_.pageIndex == page::Install && shownPage_ == page::Install;
}

void WizardView::refreshInstallPage() {
  const InstallPageState& state = model_.installPage;
  bool changed = false;
  auto changedControl = [&](int id) {
    changed = true;
    HWND control = item(id);
    if (std::find(unpainted_.begin(), unpainted_.end(), control) == unpainted_.end()) unpainted_.push_back(control);
  };
  if (state.status != shownStatus_) {
    shownStatus_ = state.status;
    setText(IDC_LABEL23, state.status);
    changedControl(IDC_LABEL23);
  }
  if (state.fileProgress != shownFileProgress_) {
    shownFileProgress_ = state.fileProgress;
    setProgress(IDC_PROGRESSBAR1, state.fileProgress);
    changedControl(IDC_PROGRESSBAR1);
  }
  if (state.overallProgress != shownOverallProgress_) {
    shownOverallProgress_ = state.overallProgress;
    setProgress(IDC_PROGRESSBAR2, state.overallProgress);
    changedControl(IDC_PROGRESSBAR2);
  }
  if (changed) ++installPageRedraws_;
}

void WizardView::paintNow() {
  if (!wnd_) return;
  if (installing()) {
    // Only what changed: walking the whole window costs round trips to the window system.
    for (HWND control : unpainted_) UpdateWindow(control);
  } else {
    RedrawWindow(wnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  unpainted_.clear();
}

void WizardView::showPage(int index) {
  if (index == shownPage_ || index < 0 || index >= QH_PAGE_COUNT) return;
  HWND focus = GetFocus();
  const bool focusOnOldPage = shownPage_ >= 0 && focus && IsChild(pages_[shownPage_], focus);
  ShowWindow(pages_[index], SW_SHOWNA);
  if (shownPage_ >= 0) ShowWindow(pages_[shownPage_], SW_HIDE);
  shownPage_ = index;
  // Keep the keyboard on a visible control: the licence text on the License page, else Next
  // (or the first control of the page when Next is disabled).
  if (index == page::License && model_.licenceFocus) {
    SetFocus(item(IDC_MEMO1));
  } else if (focusOnOldPage || !focus) {
    HWND next = item(IDC_BUTTON2);
    if (IsWindowEnabled(next)) SendMessageW(wnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    else if (HWND first = GetNextDlgTabItem(pages_[index], nullptr, FALSE)) SetFocus(first);
  }
}

void WizardView::refreshControls() {
  if (installing()) return refreshInstallPage();
  const InstallerWizard& m = model_;

  setText(IDC_BUTTON1, m.Button1.caption);
  setEnabled(IDC_BUTTON1, m.Button1.enabled);
  setText(IDC_BUTTON2, m.Button2.caption);
  setEnabled(IDC_BUTTON2, m.Button2.enabled);
  setText(IDC_BUTTON3, m.Button3.caption);
  setEnabled(IDC_BUTTON3, m.Button3.enabled);

  setText(IDC_HEADING, m.heading);
  refreshPicture();

  setText(IDC_WELCOME_LINE, m.welcomeLine);
  setText(IDC_WELCOME_NOTE, m.welcomeNote);
  for (int id : {IDC_SCOPE_LABEL, IDC_RADIOBUTTON4, IDC_RADIOBUTTON5}) setVisible(id, m.scopeChoiceVisible);
  setCheck(IDC_RADIOBUTTON4, m.scope == InstallScope::Machine);
  setCheck(IDC_RADIOBUTTON5, m.scope == InstallScope::User);
  setText(IDC_MEMO1, joinLines(m.Memo1));
  setButton(IDC_CHECKBOX1, m.CheckBox1);
  setText(IDC_DIRECTORYEDIT1, m.DirectoryEdit1);
  setText(IDC_LOCATION_MOVE, m.locationMoveNote());

  setCheck(IDC_RADIOBUTTON1, m.installType == InstallType::Custom);
  setCheck(IDC_RADIOBUTTON2, m.installType == InstallType::Minimal);
  setCheck(IDC_RADIOBUTTON3, m.installType == InstallType::Full);
  setButton(IDC_CHECKBOX8, m.CheckBox8);
  for (int k = 0; k < kOptionalGroups; ++k) setButton(IDC_GROUP_FIRST + k, m.groupBoxes[k]);

  setText(IDC_EDIT1, m.Edit1);
  setButton(IDC_CHECKBOX9, m.CheckBox9);

  setText(IDC_ASSOCIATION_PROMPT, m.associationPrompt);
  for (int i = 0; i < kAssociationBoxes; ++i) setButton(IDC_ACHECK_FIRST + i, m.aCheck[i]);

  setText(IDC_SUMMARY_FOLDER, m.summaryFolder);
  setText(IDC_SUMMARY_TYPE, m.summaryType);
  setText(IDC_SUMMARY_STARTMENU, m.summaryStartMenu);
  setText(IDC_SUMMARY_DESKTOP, m.summaryDesktop);

  refreshInstallPage();

  setText(IDC_FINISHED_BODY, m.finishedBody);
  setText(IDC_LABEL24, m.Label24);
  setButton(IDC_CHECKBOX6, m.CheckBox6);

  setText(IDC_MEMO2, m.Memo2);
  setText(IDC_LABEL31, m.uninstallPage.status);
  for (int r = 0; r < 3; ++r) setVisible(IDC_IMAGEREM_FIRST + r, m.uninstallPage.ticks[size_t(r)]);
  setProgress(IDC_PROGRESSBAR3, m.uninstallPage.progress);
  setText(IDC_LABEL35, m.Label35);
  // Last, so a page appears with its texts already in place.
  showPage(m.pageIndex);
}

void WizardView::refreshPicture() {
  if (model_.Image1 == pictureFile_) return;
  pictureFile_ = model_.Image1;
  const int size = MulDiv(kPicture, dpi_, 96);
  HICON icon = pictureFile_.empty() ? nullptr
                                    : static_cast<HICON>(LoadImageW(nullptr, toWide(pictureFile_).c_str(), IMAGE_ICON,
                                                                    size, size, LR_LOADFROMFILE));
  SendMessageW(item(IDC_IMAGE1), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  if (picture_) DestroyIcon(picture_);
  picture_ = icon;
  InvalidateRect(item(IDC_IMAGE1), nullptr, TRUE);
}

// ---- control access ---------------------------------------------------------------------------

HWND WizardView::item(int id) const {
  auto known = std::lower_bound(handles_.begin(), handles_.end(), id,
                                [](const std::pair<int, HWND>& h, int wanted) { return h.first < wanted; });
  if (known != handles_.end() && known->first == id) return known->second;
  const int p = pageOfControl(id);
  HWND control = GetDlgItem(p >= 0 ? pages_[p] : wnd_, id);
  if (control) handles_.insert(known, {id, control});
  return control;
}

}  // namespace qh::installer::ui

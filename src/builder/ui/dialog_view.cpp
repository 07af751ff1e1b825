#include "builder/ui/dialog_view.h"

#include <exception>

#include "platform/win32/win32_controls.h"

namespace qh::builder::ui {

DialogView::~DialogView() {
  if (wnd_ && IsWindow(wnd_)) DestroyWindow(wnd_);
  if (bold_) DeleteObject(bold_);
}

void DialogView::run(HINSTANCE instance, HWND owner, DialogTemplate& dialog, bool topmost, win32::Win32Ui* boxes) {
  topmost_ = topmost;
  wnd_ = CreateDialogIndirectParamW(instance, dialog.get(), owner, proc, reinterpret_cast<LPARAM>(this));
  if (!wnd_) return;
  const win32::Win32Ui::DialogScope scope(boxes, wnd_);
  if (topmost) SetWindowPos(wnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  refresh();
  ShowWindow(wnd_, SW_SHOW);
  SetForegroundWindow(wnd_);
  // Painted before anything the model opens over it at once (the file picker when adding).
  UpdateWindow(wnd_);
  act([this] { shown(); });
  MSG quit;
  for (;;) {
    pumpMessages();
    if (!open() || !IsWindow(wnd_)) break;
    // A quit message is left for the program's main loop, which ends the program.
    if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) break;
    // Bounded: a message sent from another thread (an accessibility or automation tool pressing
    // a button) is handled inside the wait, which would go on waiting after it closed the dialog.
    MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  // The owner takes the keyboard back before the dialog goes, as after a modal dialog; left to
  // the system, the activation could go to another program's window.
  if (owner && IsWindow(owner) && IsWindowEnabled(owner)) SetActiveWindow(owner);
  if (IsWindow(wnd_)) DestroyWindow(wnd_);
  wnd_ = nullptr;
}

// The program's pump while the dialog is up. Tab, Enter and Esc work the way they do in a dialog
// in whichever of the program's windows has the keyboard: the owner stays usable meanwhile.
void DialogView::pumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

INT_PTR CALLBACK DialogView::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    auto* view = reinterpret_cast<DialogView*>(lParam);
    view->wnd_ = window;
    view->init();
    return TRUE;
  }
  auto* view = reinterpret_cast<DialogView*>(GetWindowLongPtrW(window, DWLP_USER));
  return view ? view->message(message, wParam, lParam) : FALSE;
}

INT_PTR DialogView::message(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      return command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      closeBox();
      refresh();
      return TRUE;
  }
  return other(message, wParam, lParam);
}

bool DialogView::command(int id, int code, HWND control) {
  // Our own updates of the controls raise notifications too; they are not the user's.
  if (refreshing_) return false;
  return act([&] { return dispatch(id, code, control); });
}

void DialogView::showFailure(const char* what) {
  MessageBoxW(wnd_, toWide(fromUtf8(what)).c_str(), L"Error", MB_OK | MB_ICONERROR);
}

void DialogView::refresh() {
  if (!wnd_ || !IsWindow(wnd_)) return;
  refreshing_ = true;
  refreshControls();
  refreshing_ = false;
}

text DialogView::textOf(int id) const { return win32::windowText(item(id)); }

bool DialogView::checkedOf(int id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void DialogView::setText(int id, const text& value) { win32::setControlText(item(id), value); }
void DialogView::setCheck(int id, bool checked) { win32::setControlCheck(item(id), checked); }
void DialogView::setEnabled(int id, bool enabled) { win32::setControlEnabled(item(id), enabled); }
void DialogView::setVisible(int id, bool visible) { win32::setControlVisible(item(id), visible); }

void DialogView::setState(int id, const ControlState& state) {
  setEnabled(id, state.enabled);
  setVisible(id, state.visible);
}

void DialogView::setBold(int id) {
  if (!bold_) bold_ = win32::fontLike(reinterpret_cast<HFONT>(SendMessageW(wnd_, WM_GETFONT, 0, 0)), true, false);
  SendMessageW(item(id), WM_SETFONT, reinterpret_cast<WPARAM>(bold_), FALSE);
}

void DialogView::setCaption(const text& caption) { win32::setControlText(wnd_, caption); }

}  // namespace qh::builder::ui

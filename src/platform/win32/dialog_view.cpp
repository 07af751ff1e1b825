#include "platform/win32/dialog_view.h"

#include "platform/win32/win32_controls.h"

namespace qh::win32 {

DialogView::~DialogView() {
  if (wnd_ && IsWindow(wnd_)) DestroyWindow(wnd_);
  if (bold_) DeleteObject(bold_);
}

void DialogView::run(HINSTANCE instance, HWND owner, DialogTemplate& dialog, bool topmost, Win32Ui* boxes) {
  topmost_ = topmost;
  Win32Ui* ui = boxes ? boxes : &ownBoxes_;
  ui_ = ui;
  wnd_ = CreateDialogIndirectParamW(instance, dialog.get(), owner, dialogProc, reinterpret_cast<LPARAM>(this));
  if (!wnd_) return;
  const Win32Ui::DialogScope scope(ui, wnd_);
  if (topmost) SetWindowPos(wnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  refresh();
  ShowWindow(wnd_, SW_SHOW);
  SetForegroundWindow(wnd_);
  // Painted before anything the model opens over it at once (the file picker when adding).
  UpdateWindow(wnd_);
  guarded([this] {
    shown();
    return true;
  });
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

INT_PTR DialogView::dialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      wnd_ = window;
      init();
      return TRUE;
    case WM_COMMAND:
      return controlEvent(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      closeBox();
      refresh();
      return TRUE;
  }
  return other(message, wParam, lParam);
}

void DialogView::refresh() {
  if (wnd_ && IsWindow(wnd_)) View::refresh();
}

text DialogView::textOf(int id) const { return windowText(item(id)); }

bool DialogView::checkedOf(int id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void DialogView::setBold(int id) {
  if (!bold_) bold_ = fontLike(reinterpret_cast<HFONT>(SendMessageW(wnd_, WM_GETFONT, 0, 0)), true, false);
  SendMessageW(item(id), WM_SETFONT, reinterpret_cast<WPARAM>(bold_), FALSE);
}

void DialogView::setCaption(const text& caption) { setControlText(wnd_, caption); }

}  // namespace qh::win32

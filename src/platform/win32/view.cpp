/*
 * Implements the view base's window procedures, its window-class helpers, the guard around model
 * handlers and the control setters. Each procedure stores the view pointer from the creation
 * message in the window's data and routes later messages to that view. The guard counts running
 * handlers on the root view, shows any thrown failure in an error box, then refreshes the root.
 */
#include "platform/win32/view.h"

#include <exception>

#include "platform/win32/win32_controls.h"

namespace qh::win32 {

INT_PTR CALLBACK View::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages arriving before WM_INITDIALOG find no pointer stored and get FALSE, the system's
  // default handling.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(window, DWLP_USER));
  return view ? view->dialogMessage(window, message, wParam, lParam) : FALSE;
}

LRESULT CALLBACK View::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the first message carrying the creation parameter; any message before it finds
  // no view and goes to DefWindowProcW.
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return view ? view->windowMessage(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

View::Icons View::loadIcons(HINSTANCE instance, int iconId) {
  auto load = [&](int metric) {
    const int size = GetSystemMetrics(metric);
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size, LR_SHARED));
  };
  return {load(SM_CXICON), load(SM_CXSMICON)};
}

bool View::registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, const Icons& icons,
                         int extraBytes) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.lpfnWndProc = procedure;
  cls.cbWndExtra = extraBytes;
  cls.hInstance = instance;
  cls.hIcon = icons.big;
  cls.hIconSm = icons.small;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Adding 1 to a system colour index is the Win32 convention for passing a system colour as a
  // class brush.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = name;
  return RegisterClassExW(&cls) != 0;
}

bool View::guarded(Handler handler) {
  View& root = *root_;
  ++root.running_;
  // Starts true so that a handler that throws still counts as handled and the window refreshes
  // from the model.
  bool handled = true;
  try {
    handled = handler();
  } catch (const std::exception& e) {
    if (root.ui_) root.ui_->messageBox(fromUtf8(e.what()), text(root.errorCaption_), MsgIcon::Error, MsgButtons::Ok);
  }
  if (handled) root.refresh();
  --root.running_;
  return handled;
}

bool View::guardedCommand(int id, int code, HWND control) {
  return guarded([&] { return command(id, code, control); });
}


void View::setText(int id, const text& value) { setControlText(item(id), value); }
void View::setCheck(int id, bool checked) { setControlCheck(item(id), checked); }
void View::setEnabled(int id, bool enabled) { setControlEnabled(item(id), enabled); }
void View::setVisible(int id, bool visible) { setControlVisible(item(id), visible); }
void View::setProgress(int id, int position) { setControlProgress(item(id), position); }

void View::setButton(int id, const ControlState& state) {
  setText(id, state.caption);
  setCheck(id, state.checked);
  setEnabled(id, state.enabled);
  setVisible(id, state.visible);
}

}  // namespace qh::win32

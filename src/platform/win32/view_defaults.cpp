// The view base's default answers to messages, apart from the rest of the base: the installer's
// window overrides each of them, and so setup.exe, which must stay small, links none of them.
#include "platform/win32/view.h"

namespace qh::win32 {

INT_PTR View::dialogMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

LRESULT View::windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qh::win32

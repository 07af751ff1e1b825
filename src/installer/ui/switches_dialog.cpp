/*
 * Shows the setup switches in a modal box whose size is worked out from its own texts.
 * showSwitches builds a Texts: the message, with any error placed before the usage line, and the
 * help rows joined into a left and a right column. It passes the Texts by address through
 * DialogBoxParamW, so the Texts lives on showSwitches's stack for as long as the box is open. On
 * WM_INITDIALOG, switchesProc puts the texts and icon in place, then layOut measures them in the
 * dialog's font and moves each control and the window itself.
 */
#include "installer/ui/switches_dialog.h"

#include <algorithm>
#include <vector>

#include "installer/setup_switches.h"
#include "installer/ui/resource.h"

namespace qh::installer::ui {
namespace {

struct Texts {
  text message, left, right;
  bool error = false;
};

// Splits on '\n' and drops every '\r', so "a\r\nb" gives {"a", "b"}. The vector starts with one
// empty line, so empty input gives {""}, and a trailing newline adds one empty last line.
std::vector<text> linesOf(const text& all) {
  std::vector<text> lines(1);
  for (char16_t c : all) {
    if (c == u'\n') lines.push_back(text());
    else if (c != u'\r') lines.back() += c;
  }
  return lines;
}

// The widest line of `all` and how many lines it has, in the device context's font.
SIZE measure(HDC dc, const text& all) {
  SIZE total{0, 0};
  for (const text& line : linesOf(all)) {
    // An empty line is measured as one space, so it is counted with the height of a text line like
    // any other, such as the blank pair after an error.
    const std::wstring w = toWide(line.empty() ? text(u" ") : line);
    SIZE extent{};
    GetTextExtentPoint32W(dc, w.c_str(), int(w.size()), &extent);
    total.cx = std::max(total.cx, extent.cx);
    total.cy += extent.cy;
  }
  return total;
}

void place(HWND dialog, int id, int x, int y, SIZE size) {
  // Adds two pixels of width beyond the measured text. FALSE skips repainting, since this runs
  // from WM_INITDIALOG before the box is shown.
  MoveWindow(GetDlgItem(dialog, id), x, y, size.cx + 2, size.cy, FALSE);
}

// Lays the box out in pixels from what its texts measure: the second column starts a fixed gap
// after the widest entry of the first, and nothing wraps.
void layOut(HWND dialog, const Texts& t) {
  // MapDialogRect scales each field from dialog units to this dialog's pixels, so the four values
  // here need not form a real rectangle.
  RECT units{7, 7, 12, 14};  // margin, margin, column gap, button height
  MapDialogRect(dialog, &units);
  const int margin = units.left, gap = units.right, buttonHeight = units.bottom;
  RECT button{0, 0, 50, 14};
  MapDialogRect(dialog, &button);
  const int icon = GetSystemMetrics(SM_CXICON);

  HDC dc = GetDC(dialog);
  // Measures in the dialog's own font, the one its static controls draw with, so the measured
  // sizes match the drawn text.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  const SIZE message = measure(dc, t.message), left = measure(dc, t.left), right = measure(dc, t.right);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);

  const int x = margin + icon + margin;
  place(dialog, IDC_SWITCHES_MESSAGE, x, margin, message);
  // The columns start below whichever is taller, the message or the icon. For example, with a
  // margin of 10, a message 80 pixels high and a 32-pixel icon, rows = 10 + 80 + 10 = 100.
  const int rows = margin + std::max<int>(message.cy, icon) + margin;
  place(dialog, IDC_SWITCHES_LEFT, x, rows, left);
  place(dialog, IDC_SWITCHES_RIGHT, x + left.cx + gap, rows, right);
  MoveWindow(GetDlgItem(dialog, IDC_SWITCHES_ICON), margin, margin, icon, icon, FALSE);

  // The box is wide enough for the message or for both columns and the gap, whichever is wider.
  const int width = x + std::max<int>(message.cx, left.cx + gap + right.cx) + margin;
  const int buttonTop = rows + std::max(left.cy, right.cy) + margin;
  // The OK button sits at the right edge, one margin in from the border and one margin below the
  // taller column.
  MoveWindow(GetDlgItem(dialog, IDOK), width - margin - button.right, buttonTop, button.right, buttonHeight, FALSE);

  RECT frame{0, 0, width, buttonTop + buttonHeight + margin};
  // Grows the client rectangle by the frame and caption for the window's styles, giving the outer
  // size that SetWindowPos needs.
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2,
               w, h, SWP_NOZORDER);
}

INT_PTR CALLBACK switchesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // At WM_INITDIALOG, lParam is the address of showSwitches's Texts.
      const Texts& t = *reinterpret_cast<const Texts*>(lParam);
      SetDlgItemTextW(dialog, IDC_SWITCHES_MESSAGE, toWide(t.message).c_str());
      SetDlgItemTextW(dialog, IDC_SWITCHES_LEFT, toWide(t.left).c_str());
      SetDlgItemTextW(dialog, IDC_SWITCHES_RIGHT, toWide(t.right).c_str());
      HICON icon = LoadIconW(nullptr, t.error ? IDI_ERROR : IDI_INFORMATION);
      SendDlgItemMessageW(dialog, IDC_SWITCHES_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      if (t.error) SetWindowTextW(dialog, L"Error");
      layOut(dialog, t);
      return TRUE;
    }
    case WM_COMMAND:
      // OK, and IDCANCEL (sent for Escape and the close button), both end the box. showSwitches
      // ignores the returned ID.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  // FALSE hands every other message to the default dialog handling.
  return FALSE;
}

}  // namespace

void showSwitches(HINSTANCE instance, const text& error) {
  Texts t;
  t.error = !error.empty();
  // With error "x", the message becomes "x", a blank line, then the usage text.
  t.message = t.error ? error + u"\r\n\r\n" + kSwitchesUsage : text(kSwitchesUsage);
  for (size_t i = 0; i < kSwitchesHelpRows; ++i) {
    // Rows are joined only between entries, with no trailing line break. Both columns therefore
    // have one line per row, and row i of each column sits at the same height.
    const text sep = i == 0 ? text() : text(u"\r\n");
    t.left += sep + kSwitchesHelp[i].left;
    t.right += sep + kSwitchesHelp[i].right;
  }
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SWITCHES), nullptr, switchesProc, reinterpret_cast<LPARAM>(&t));
}

}  // namespace qh::installer::ui

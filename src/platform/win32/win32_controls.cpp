/*
 * Implements the Win32 helpers: argument splitting through the shell, reading a control's text
 * into the program's text type, deriving fonts, and setters that first read a control's current
 * state and change it only on a difference. The setters compare through windowText, BM_GETCHECK,
 * the enabled flag, the WS_VISIBLE style bit and PBM_GETPOS.
 */
#include "platform/win32/win32_controls.h"

#include <commctrl.h>
#include <shellapi.h>

namespace qh::win32 {

std::vector<text> commandLineArguments() {
  std::vector<text> args;
  int count = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    // Starts at 1 because the first element is the program path.
    for (int i = 1; i < count; ++i) args.push_back(fromWide(argv[i]));
    LocalFree(argv);
  }
  return args;
}

text joinLines(const std::vector<text>& lines) {
  text all;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) all += u"\r\n";
    all += lines[i];
  }
  return all;
}

text windowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra wchar_t holds the terminator GetWindowTextW writes; the buffer is then cut to the
  // count it copied, or to empty when that count is 0.
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  const int n = GetWindowTextW(window, buffer.data(), length + 1);
  buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
  return fromWide(buffer);
}

HFONT fontLike(HFONT base, bool bold, bool italic) {
  LOGFONTW font{};
  GetObjectW(base ? base : GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = italic ? TRUE : FALSE;
  return CreateFontIndirectW(&font);
}

void setControlText(HWND control, const text& value) {
  if (control && windowText(control) != value) SetWindowTextW(control, toWide(value).c_str());
}

void setControlCheck(HWND control, bool checked) {
  const WPARAM state = checked ? BST_CHECKED : BST_UNCHECKED;
  if (control && static_cast<WPARAM>(SendMessageW(control, BM_GETCHECK, 0, 0)) != state)
    SendMessageW(control, BM_SETCHECK, state, 0);
}

void setControlEnabled(HWND control, bool enabled) {
  if (control && (IsWindowEnabled(control) != FALSE) != enabled) EnableWindow(control, enabled);
}

void setControlVisible(HWND control, bool visible) {
  const bool shown = control && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE);
  // SW_SHOWNA shows the control without activating it, so showing it does not move activation.
  if (control && shown != visible) ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
}

void setControlProgress(HWND control, int position) {
  if (control && SendMessageW(control, PBM_GETPOS, 0, 0) != position) SendMessageW(control, PBM_SETPOS, position, 0);
}

}  // namespace qh::win32

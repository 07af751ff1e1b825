/*
 * Answers the platform Ui interface with system dialogs: message boxes, the folder browser, the
 * wait cursor and a message pump. attach stores the owner window and a callback. Before attach
 * runs, dialogs have no owner, and processMessages dispatches without dialog keyboard handling.
 * setBusy records busy_, which messageBox reads to decide whether to put the hourglass back. The
 * free functions translate between the interface's enums and MessageBoxW's flags and results.
 */
#include "installer/ui/win32_ui.h"

#include <shlobj.h>

namespace qh::installer::ui {
namespace {

// Carries the starting folder to browseCallback through BROWSEINFOW's lParam. It lives on
// folderDialog's stack while the modal browser runs.
struct BrowseStart {
  std::wstring folder;
};

int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  // Sent once the browser is ready. TRUE tells BFFM_SETSELECTIONW that lParam is a path string,
  // not an ID list.
  if (message == BFFM_INITIALIZED) {
    const auto* start = reinterpret_cast<const BrowseStart*>(data);
    if (!start->folder.empty()) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->folder.c_str()));
  }
  return 0;
}

}  // namespace

// The button and icon values sit in separate bit groups, so OR combines them. MsgIcon::None adds
// nothing.
UINT messageBoxFlags(MsgIcon icon, MsgButtons buttons) {
  UINT flags = 0;
  switch (buttons) {
    case MsgButtons::Ok: flags = MB_OK; break;
    case MsgButtons::OkCancel: flags = MB_OKCANCEL; break;
    case MsgButtons::YesNo: flags = MB_YESNO; break;
    case MsgButtons::YesNoCancel: flags = MB_YESNOCANCEL; break;
    case MsgButtons::RetryCancel: flags = MB_RETRYCANCEL; break;
  }
  switch (icon) {
    case MsgIcon::None: break;
    case MsgIcon::Error: flags |= MB_ICONERROR; break;
    case MsgIcon::Warning: flags |= MB_ICONWARNING; break;
    case MsgIcon::Information: flags |= MB_ICONINFORMATION; break;
    case MsgIcon::Confirmation: flags |= MB_ICONQUESTION; break;
  }
  return flags;
}

MsgResult messageBoxResult(int id) {
  switch (id) {
    case IDYES: return MsgResult::Yes;
    case IDNO: return MsgResult::No;
    case IDOK: return MsgResult::Ok;
    case IDRETRY: return MsgResult::Retry;
    // Every ID not listed here maps to Cancel. That includes IDCANCEL, and 0, which MessageBoxW
    // returns when it fails.
    default: return MsgResult::Cancel;
  }
}

void Win32Ui::attach(HWND owner, std::function<void()> afterPump) {
  owner_ = owner;
  afterPump_ = std::move(afterPump);
}

MsgResult Win32Ui::messageBox(const text& message, const text& caption, MsgIcon icon, MsgButtons buttons) {
  // The hourglass would stay over the box otherwise; the question needs the arrow.
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  const int id = MessageBoxW(owner_, toWide(message).c_str(), toWide(caption).c_str(), messageBoxFlags(icon, buttons));
  // The hourglass comes back only during a busy step. Otherwise the arrow stays.
  if (busy_) SetCursor(previous);
  return messageBoxResult(id);
}

std::optional<text> Win32Ui::inputBox(const text&, const text&, const text&) { return std::nullopt; }

std::optional<text> Win32Ui::openFileDialog(const text&, const std::vector<FileFilter>&, const text&) {
  return std::nullopt;
}

std::optional<text> Win32Ui::saveFileDialog(const text&, const std::vector<FileFilter>&, const text&, const text&) {
  return std::nullopt;
}

std::optional<text> Win32Ui::folderDialog(const text& title, const text& initialDir) {
  BrowseStart start{toWide(initialDir)};
  // The browser wants the folder without a final "\" (except for a drive's root).
  if (start.folder.size() > 3 && start.folder.back() == L'\\') start.folder.pop_back();
  const std::wstring prompt = toWide(title);
  BROWSEINFOW info{};
  info.hwndOwner = owner_;
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  info.lpfn = browseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&start);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  // Null when the person cancels the browser.
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  const bool ok = SHGetPathFromIDListW(chosen, path);
  // The ID list is freed whether or not it converted to a path.
  CoTaskMemFree(chosen);
  // A folder with no file-system path yields an empty or failed conversion, which is treated like
  // a cancel.
  if (!ok || !path[0]) return std::nullopt;
  return fromWide(path);
}

void Win32Ui::processMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave it for the main loop, which ends the program.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // IsDialogMessageW gives the owner Tab, Enter and Escape handling. Messages it does not take
    // are translated and dispatched.
    if (!owner_ || !IsDialogMessageW(owner_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Runs even when the queue was empty. The wizard view passes its refresh here.
  if (afterPump_) afterPump_();
}

void Win32Ui::setBusy(bool busy) {
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

}  // namespace qh::installer::ui

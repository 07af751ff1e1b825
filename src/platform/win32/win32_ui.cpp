/*
 * Provides the Windows dialogs behind the user interface: message boxes, a text input box whose
 * dialog template is assembled in memory, open and save file pickers, a folder browser, and the
 * message loop. Each dialog takes its owner window from boxOwner(). DialogScope installs a window
 * as the current dialog_ for its lifetime and restores the previous one on destruction, so nested
 * scopes unwind in order. Queued messages go through dispatch, which lets the attached owner
 * window handle dialog keys; processMessages drains the queue without blocking and then runs the
 * callback given to attach.
 */
#include "platform/win32/win32_ui.h"

#include <commdlg.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace qh::win32 {
namespace {

// Carries the starting folder to the callback through lParam, so it must outlive the
// SHBrowseForFolderW call.
struct BrowseStart {
  std::wstring folder;
};

int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    const auto* start = reinterpret_cast<const BrowseStart*>(data);
    // TRUE in wParam tells the browser that lParam is a path string, not an item list.
    if (!start->folder.empty()) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->folder.c_str()));
  }
  return 0;
}


// The input box is a dialog template built here, so that neither program needs one in its
// resources: a prompt, an edit field, OK and Cancel, in dialog units.
struct InputBoxState {
  std::wstring prompt, initial, value;
};

// Control ids kept apart from IDOK and IDCANCEL, which the buttons use.
constexpr int kInputEdit = 100, kInputPrompt = 101;

// A fixed header, copied word by word: the template grows through push_back alone.
void appendWords(std::vector<WORD>& out, const void* header, size_t bytes) {
  const WORD* raw = static_cast<const WORD*>(header);
  // Copies bytes / 2 words; both templates used here are 18 bytes, so each header adds 9 words.
  for (size_t i = 0; i < bytes / sizeof(WORD); ++i) out.push_back(raw[i]);
}

void appendText(std::vector<WORD>& out, const std::wstring& s) {
  // Writes the characters followed by a zero word as terminator.
  for (wchar_t c : s) out.push_back(WORD(c));
  out.push_back(0);
}

void appendItem(std::vector<WORD>& out, DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
                const std::wstring& caption) {
  if (out.size() % 2) out.push_back(0);  // each item starts on a DWORD boundary
  DLGITEMTEMPLATE item{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
  appendWords(out, &item, sizeof(item));
  // 0xFFFF followed by an atom names a predefined class by ordinal: 0x0080 button, 0x0081 edit,
  // 0x0082 static.
  out.push_back(0xFFFF);
  out.push_back(cls);
  appendText(out, caption);
  out.push_back(0);  // no creation data
}

std::vector<WORD> inputBoxTemplate(const std::wstring& caption) {
  std::vector<WORD> out;
  // Four items, a 240 by 66 dialog-unit frame centred by DS_CENTER; DS_SETFONT requires a point
  // size and face name after the caption.
  DLGTEMPLATE dialog{DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 4, 0, 0, 240, 66};
  appendWords(out, &dialog, sizeof(dialog));
  out.push_back(0);  // no menu
  out.push_back(0);  // the standard dialog class
  appendText(out, caption);
  // The font's point size, which DS_SETFONT expects right before the face name.
  out.push_back(8);
  appendText(out, L"MS Shell Dlg");
  // Prompt across the top, edit field below, OK and Cancel at the bottom right; their texts are
  // filled in at WM_INITDIALOG.
  appendItem(out, SS_LEFT, 7, 7, 226, 10, kInputPrompt, 0x0082, L"");
  appendItem(out, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 226, 13, kInputEdit, 0x0081, L"");
  appendItem(out, BS_DEFPUSHBUTTON | WS_TABSTOP, 129, 44, 50, 14, IDOK, 0x0080, L"OK");
  appendItem(out, BS_PUSHBUTTON | WS_TABSTOP, 183, 44, 50, 14, IDCANCEL, 0x0080, L"Cancel");
  return out;
}

INT_PTR CALLBACK inputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the state pointer in DWLP_USER; only the WM_COMMAND branch,
  // which runs afterwards, reads it.
  auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<InputBoxState*>(lParam);
      SetDlgItemTextW(dialog, kInputPrompt, state->prompt.c_str());
      SetDlgItemTextW(dialog, kInputEdit, state->initial.c_str());
      // Selects all of the initial text so typing replaces it.
      SendDlgItemMessageW(dialog, kInputEdit, EM_SETSEL, 0, -1);
      SetFocus(GetDlgItem(dialog, kInputEdit));
      return FALSE;  // the focus was set here
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        HWND edit = GetDlgItem(dialog, kInputEdit);
        // Sized to the text length plus the terminator, then cut to the count actually copied.
        std::wstring value(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        value.resize(static_cast<size_t>(GetWindowTextW(edit, value.data(), static_cast<int>(value.size()))));
        // The value is stored only on OK; Cancel leaves it empty and inputBox returns nullopt.
        state->value = value;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

UINT messageBoxFlags(MsgIcon icon, MsgButtons buttons) {
  UINT flags = 0;
  // The button set is chosen first and the icon OR'ed in; YesNoDefaultNo makes the second button,
  // No, the default.
  switch (buttons) {
    case MsgButtons::Ok: flags = MB_OK; break;
    case MsgButtons::OkCancel: flags = MB_OKCANCEL; break;
    case MsgButtons::YesNo: flags = MB_YESNO; break;
    case MsgButtons::YesNoDefaultNo: flags = MB_YESNO | MB_DEFBUTTON2; break;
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
    // Any other id, including IDCANCEL and a failed box's 0, maps to Cancel.
    default: return MsgResult::Cancel;
  }
}

void Win32Ui::attach(HWND owner, std::function<void()> afterPump) {
  // The owner is used by dispatch for dialog-key handling; afterPump runs after each drain in
  // processMessages.
  owner_ = owner;
  afterPump_ = std::move(afterPump);
}

Win32Ui::DialogScope::DialogScope(Win32Ui* ui, HWND window) : ui_(ui) {
  // A null ui makes the scope do nothing, including in the destructor.
  if (!ui_) return;
  previous_ = ui_->dialog_;
  ui_->dialog_ = window;
}

Win32Ui::DialogScope::~DialogScope() {
  if (ui_) ui_->dialog_ = previous_;
}

MsgResult Win32Ui::messageBox(const text& message, const text& caption, MsgIcon icon, MsgButtons buttons) {
  // The hourglass would stay over the box otherwise; the question needs the arrow.
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  const int id = MessageBoxW(boxOwner(), toWide(message).c_str(), toWide(caption).c_str(), messageBoxFlags(icon, buttons));
  // The hourglass returns only while busy; otherwise the arrow stays.
  if (busy_) SetCursor(previous);
  return messageBoxResult(id);
}

std::optional<text> Win32Ui::inputBox(const text& caption, const text& prompt, const text& initial) {
  InputBoxState state{toWide(prompt), toWide(initial), {}};
  const std::vector<WORD> dialog = inputBoxTemplate(toWide(caption));
  // The state and the template vector both live on this stack frame through the modal call;
  // anything but IDOK, including -1 for a failed box, gives nullopt.
  const INT_PTR ok = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()),
                                             boxOwner(), inputBoxProc, reinterpret_cast<LPARAM>(&state));
  if (ok != IDOK) return std::nullopt;
  return fromWide(state.value);
}

std::optional<text> Win32Ui::openFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                            const text& initialDir) {
  return fileDialog(title, filters, initialDir, {}, false);
}

std::optional<text> Win32Ui::saveFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                            const text& initialDir, const text& defaultExt) {
  return fileDialog(title, filters, initialDir, defaultExt, true);
}

std::optional<text> Win32Ui::fileDialog(const text& title, const std::vector<FileFilter>& filters,
                                        const text& initialDir, const text& defaultExt, bool save) {
  // The filter is pairs of NUL-terminated strings, ended by one more NUL.
  std::wstring filter;
  for (const FileFilter& f : filters) {
    filter += toWide(f.description);
    filter.push_back(L'\0');
    filter += toWide(f.pattern);
    filter.push_back(L'\0');
  }
  // The closing NUL: one filter gives "Text files", NUL, "*.txt", NUL, NUL.
  filter.push_back(L'\0');
  const std::wstring heading = toWide(title), folder = toWide(initialDir);
  std::wstring extension = toWide(defaultExt);
  // lpstrDefExt takes the extension without its dot, so ".txt" becomes "txt".
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  // Room for the chosen path; it starts empty, so no file name is offered initially.
  std::wstring path(32768, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = boxOwner();
  // With no filters the dialog gets a null filter; otherwise the first pair is selected.
  ofn.lpstrFilter = filters.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = static_cast<DWORD>(path.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = heading.empty() ? nullptr : heading.c_str();
  ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // NOCHANGEDIR keeps the process's current directory; saving asks before overwriting, opening
  // demands an existing file.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
              (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // Cancel and errors both give nullopt.
  if (!ok) return std::nullopt;
  return fromWide(path.c_str());
}

std::optional<text> Win32Ui::folderDialog(const text& title, const text& initialDir) {
  BrowseStart start{toWide(initialDir)};
  // The browser wants the folder without a final "\" (except for a drive's root).
  if (start.folder.size() > 3 && start.folder.back() == L'\\') start.folder.pop_back();
  const std::wstring prompt = toWide(title);
  BROWSEINFOW info{};
  info.hwndOwner = boxOwner();
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  info.lpfn = browseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&start);
  // Returns an item list the caller frees with CoTaskMemFree; null means the user cancelled.
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  const bool ok = SHGetPathFromIDListW(chosen, path);
  CoTaskMemFree(chosen);
  // A choice with no file system path yields an empty string and gives nullopt.
  if (!ok || !path[0]) return std::nullopt;
  return fromWide(path);
}

void Win32Ui::dispatch(MSG& msg) {
  // Tab, Enter and Esc move between the owner's controls the way they do in a dialog.
  if (!owner_ || !IsDialogMessageW(owner_, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int Win32Ui::messageLoop() {
  MSG msg;
  int got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) dispatch(msg);
  // WM_QUIT's wParam is the exit code; an error gives 0.
  return got == 0 ? static_cast<int>(msg.wParam) : 0;
}

void Win32Ui::processMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave it for the main loop, which ends the program.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    dispatch(msg);
  }
  // Runs once after the queue is drained, or after a WM_QUIT was reposted.
  if (afterPump_) afterPump_();
}

void Win32Ui::setBusy(bool busy) {
  // Recorded so messageBox knows whether to put the hourglass back.
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

}  // namespace qh::win32

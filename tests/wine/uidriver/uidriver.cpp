#include "uidriver.h"

#include <commctrl.h>

#include <vector>

namespace qh::uidriver {
namespace {

// How long a send may take before the driver stops waiting for its answer.
constexpr UINT kSendTimeoutMs = 1500;

struct Search {
  DWORD pid;
  HWND exclude;
  HWND found;
};

struct ControlSearch {
  int id;
  HWND found;
};

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Enumeration callbacks, with the system's calling convention (which 32-bit code must match).
BOOL CALLBACK findWizardWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (s->pid && pid != s->pid) return TRUE;
  if (!IsWindowVisible(window) || Driver::windowCaption(window) != kWizardCaption) return TRUE;
  s->found = window;
  return FALSE;
}

BOOL CALLBACK findControlWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<ControlSearch*>(data);
  if (GetDlgCtrlID(window) != s->id) return TRUE;
  s->found = window;
  return FALSE;
}

BOOL CALLBACK findDialogWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (window == s->exclude || (s->pid && pid != s->pid)) return TRUE;
  if (!IsWindowVisible(window) || className(window) != L"#32770") return TRUE;
  s->found = window;
  return FALSE;
}

bool sendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) {
  DWORD_PTR r = 0;
  const LRESULT ok = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &r);
  if (result) *result = r;
  return ok != 0;
}

// The answer to a click, written when the window's thread has handled it. Left behind (never
// freed) when the driver stops waiting, since the answer may still come.
struct Reply {
  bool done = false;
};

void CALLBACK replied(HWND, UINT, ULONG_PTR data, LRESULT) { reinterpret_cast<Reply*>(data)->done = true; }

// A click that must arrive: a send with a time-out is withdrawn if the window's thread has not
// taken it by then, so on a busy machine the click would be lost. This one always arrives; the
// driver waits for it to be handled as long as a send would, then goes on (the handler may be
// showing a box).
void clickAndWait(HWND button) {
  auto* reply = new Reply;
  if (!SendMessageCallbackW(button, BM_CLICK, 0, 0, replied, reinterpret_cast<ULONG_PTR>(reply))) {
    delete reply;
    return;
  }
  const DWORD start = GetTickCount();
  while (!reply->done && GetTickCount() - start < kSendTimeoutMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  if (reply->done) delete reply;
}

}  // namespace

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (static_cast<int>(GetTickCount() - start) > timeoutMs) return false;
    Sleep(50);
  }
}

bool Driver::fail(std::string message) {
  error_ = std::move(message);
  return false;
}

bool Driver::attach() {
  auto find = [this] {
    Search s{pid_, nullptr, nullptr};
    EnumWindows(findWizardWindow, reinterpret_cast<LPARAM>(&s));
    wizard_ = s.found;
    return wizard_ != nullptr;
  };
  if (waitFor(find, timeoutMs_)) return true;
  return fail("the installer window did not appear");
}

HWND Driver::control(int id) const {
  if (!wizard_) return nullptr;
  ControlSearch s{id, nullptr};
  EnumChildWindows(wizard_, findControlWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND Driver::focused() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!wizard_ || !GetGUIThreadInfo(GetWindowThreadProcessId(wizard_, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

std::optional<RECT> Driver::rect(int id) const {
  RECT r;
  HWND c = control(id);
  if (!c || !GetWindowRect(c, &r)) return std::nullopt;
  return r;
}

int Driver::page() const {
  for (int p = 0; p < 13; ++p)
    if (HWND page = control(200 + p); page && IsWindowVisible(page)) return p;
  return -1;
}

std::optional<std::wstring> Driver::text(int id) const {
  HWND c = control(id);
  if (!c) return std::nullopt;
  DWORD_PTR length = 0;
  if (!sendWithTimeout(c, WM_GETTEXTLENGTH, 0, 0, &length)) return std::nullopt;
  std::vector<wchar_t> buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!sendWithTimeout(c, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &copied))
    return std::nullopt;
  return std::wstring(buffer.data(), copied);
}

std::optional<bool> Driver::enabled(int id) const {
  HWND c = control(id);
  if (!c) return std::nullopt;
  return IsWindowEnabled(c) != FALSE;
}

std::optional<bool> Driver::visible(int id) const {
  HWND c = control(id);
  if (!c) return std::nullopt;
  return IsWindowVisible(c) != FALSE;  // a control on a hidden page is not visible
}

std::optional<bool> Driver::checked(int id) const {
  HWND c = control(id);
  DWORD_PTR state = 0;
  if (!c || !sendWithTimeout(c, BM_GETCHECK, 0, 0, &state)) return std::nullopt;
  return state == BST_CHECKED;
}

std::optional<int> Driver::progress(int id) const {
  HWND c = control(id);
  DWORD_PTR position = 0;
  if (!c || !sendWithTimeout(c, PBM_GETPOS, 0, 0, &position)) return std::nullopt;
  return static_cast<int>(position);
}

HWND Driver::usable(int id) {
  HWND c = control(id);
  if (!c) return fail("no control " + std::to_string(id)), nullptr;
  if (!IsWindowVisible(c)) return fail("control " + std::to_string(id) + " is hidden"), nullptr;
  if (!IsWindowEnabled(c)) return fail("control " + std::to_string(id) + " is disabled"), nullptr;
  return c;
}

bool Driver::click(int id, bool wait) {
  HWND c = usable(id);
  if (!c) return false;
  // No answer within the time-out means the handler is still at work (a box, a run).
  if (wait) clickAndWait(c);
  else PostMessageW(c, BM_CLICK, 0, 0);
  return true;
}

bool Driver::tick(int id, bool on) {
  const std::optional<bool> now = checked(id);
  if (!now) return fail("no check box " + std::to_string(id));
  if (*now == on) return true;
  return click(id);
}

bool Driver::type(int id, const std::wstring& value) {
  HWND c = usable(id);
  if (!c) return false;
  if (GetWindowLongPtrW(c, GWL_STYLE) & ES_READONLY) return fail("control " + std::to_string(id) + " is read-only");
  // As typing does: select everything and replace it, so the edit tells its window of the
  // change (setting the text outright would not, in a multi-line edit).
  if (!sendWithTimeout(c, EM_SETSEL, 0, -1) ||
      !sendWithTimeout(c, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(value.c_str())))
    return fail("the installer did not take the text");
  return true;
}

HWND Driver::findDialog() const {
  DWORD pid = pid_;
  if (!pid && wizard_) GetWindowThreadProcessId(wizard_, &pid);
  Search s{pid, wizard_, nullptr};
  EnumWindows(findDialogWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

bool Driver::waitForDialog(HWND& dialog, int timeoutMs) const {
  return waitFor([&] { return (dialog = findDialog()) != nullptr; }, timeoutMs);
}

std::wstring Driver::windowCaption(HWND window) {
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, 256);
  return caption;
}

std::wstring Driver::messageText(HWND box) {
  // The message of a standard message box is the static control with ID 0xFFFF.
  if (HWND message = GetDlgItem(box, 0xFFFF)) {
    std::vector<wchar_t> buffer(4096, L'\0');
    DWORD_PTR n = 0;
    if (sendWithTimeout(message, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &n))
      return std::wstring(buffer.data(), n);
  }
  return std::wstring();
}

bool Driver::answer(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  if (!button) return fail("the dialog has no button " + std::to_string(buttonId));
  clickAndWait(button);
  return true;
}

}  // namespace qh::uidriver

// A small driver for the installer window, used by the end-to-end tests and as the console
// program uidriver.exe. It finds the wizard window of a process, finds its controls by their
// resource IDs (unique across the window) and acts as a person would: a hidden or disabled
// control cannot be clicked, ticked or typed into. It also finds and answers the message boxes
// and other dialogs the wizard opens.
//
// Clicks are sent with a short time-out: a click whose handler opens a modal box or runs a long
// step returns after the time-out while the handler goes on; the caller then waits for what it
// expects to see (waitFor).
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace qh::uidriver {

inline constexpr wchar_t kWizardCaption[] = L"Heron Installation Wizard";

// Polls `condition` every 50 ms until it holds or `timeoutMs` passed.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

class Driver {
 public:
  // `pid` 0: the first wizard window of any process.
  explicit Driver(DWORD pid = 0, int timeoutMs = 10000) : pid_(pid), timeoutMs_(timeoutMs) {}

  // Waits for the wizard window to appear.
  bool attach();
  // Drives `window` instead, found by the caller: another top-level window, such as a dialog of
  // the program or another program's main window.
  void attachTo(HWND window) { wizard_ = window; }
  HWND wizard() const { return wizard_; }
  bool alive() const { return wizard_ && IsWindow(wizard_); }

  HWND control(int id) const;
  // The control that has the keyboard in the wizard's thread, or null.
  HWND focused() const;
  // A control's place on the screen (hidden controls have one too).
  std::optional<RECT> rect(int id) const;
  // The visible page's index (its container carries ID 200 + index), or -1.
  int page() const;

  // ---- reading (nothing for a control that does not exist) -------------------------------
  std::optional<std::wstring> text(int id) const;
  std::optional<bool> enabled(int id) const;
  std::optional<bool> visible(int id) const;
  std::optional<bool> checked(int id) const;
  std::optional<int> progress(int id) const;

  // ---- acting (false with `error()` set when a person could not do it) --------------------
  // `wait` false: returns at once, for a click whose handler the caller wants to watch at work.
  bool click(int id, bool wait = true);
  bool tick(int id, bool on);
  bool type(int id, const std::wstring& value);

  // ---- other windows of the process -------------------------------------------------------
  // A visible dialog of the process other than the wizard (message box, folder browser).
  HWND findDialog() const;
  bool waitForDialog(HWND& dialog, int timeoutMs) const;
  // The message of a message box.
  static std::wstring messageText(HWND box);
  static std::wstring windowCaption(HWND window);
  // Presses the button `buttonId` (IDOK, IDCANCEL, IDYES, IDNO) of a dialog.
  bool answer(HWND dialog, int buttonId);

  const std::string& error() const { return error_; }

 private:
  HWND usable(int id);
  bool fail(std::string message);

  DWORD pid_;
  int timeoutMs_;
  HWND wizard_ = nullptr;
  std::string error_;
};

}  // namespace qh::uidriver

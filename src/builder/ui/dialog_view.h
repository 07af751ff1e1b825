// What the builder's dialogs have in common: a dialog made from an in-memory template, shown
// above its owner (which stays usable), with its own message loop that runs until the model
// hides the dialog. Every control event goes to the model's handler after the user's input has
// been copied into the model; afterwards every control is brought in line with the model again.
// The boxes and pickers the handlers open belong to the dialog, and when the dialog goes, its
// owner gets the keyboard back.
#pragma once

#include <windows.h>

#include <exception>
#include <type_traits>
#include <vector>

#include "builder/ui/dialog_template.h"
#include "platform/control_state.h"
#include "platform/win32/win32_ui.h"
#include "shared/text.h"

namespace qh::builder::ui {

class DialogView {
 public:
  DialogView() = default;
  virtual ~DialogView();
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;

 protected:
  // Creates the dialog and runs messages until `open()` turns false or the window goes away.
  // `boxes` is the Ui the model asks for boxes and pickers (null when it is not the program's).
  void run(HINSTANCE instance, HWND owner, DialogTemplate& dialog, bool topmost, win32::Win32Ui* boxes);

  virtual void init() {}
  // The dialog has just appeared on screen, painted.
  virtual void shown() {}
  // True when the event went to the model.
  virtual bool dispatch(int id, int code, HWND control) = 0;
  virtual void refreshControls() = 0;
  virtual bool open() const = 0;
  // The window's close box.
  virtual void closeBox() = 0;
  // Any other message of the dialog (WM_NOTIFY, a timer): as a dialog procedure answers.
  virtual INT_PTR other(UINT, WPARAM, LPARAM) { return FALSE; }

  void refresh();
  // Runs a model handler: a failure becomes an error box instead of crossing into the system's
  // window procedure, and afterwards the controls follow the model. A handler that returns false
  // left the model alone, and nothing is refreshed.
  template <typename F>
  bool act(F handler) {
    bool handled = true;
    try {
      if constexpr (std::is_void_v<decltype(handler())>) handler();
      else handled = handler();
    } catch (const std::exception& e) {
      handled = true;
      showFailure(e.what());
    }
    if (handled) refresh();
    return handled;
  }
  // Runs a handler that opens a system dialog of its own: a dialog that stays above the other
  // windows would otherwise cover it.
  template <typename F>
  void withoutTopmost(F handler) {
    if (topmost_) SetWindowPos(wnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    handler();
    if (topmost_ && IsWindow(wnd_))
      SetWindowPos(wnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  HWND item(int id) const { return GetDlgItem(wnd_, id); }
  text textOf(int id) const;
  bool checkedOf(int id) const;
  void setText(int id, const text& value);
  void setCheck(int id, bool checked);
  void setEnabled(int id, bool enabled);
  void setVisible(int id, bool visible);
  // Enabled and visible (the caption stays the template's).
  void setState(int id, const ControlState& state);
  void setBold(int id);
  void setCaption(const text& caption);

  HWND wnd_ = nullptr;
  bool refreshing_ = false;

 private:
  static INT_PTR CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR message(UINT message, WPARAM wParam, LPARAM lParam);
  bool command(int id, int code, HWND control);
  void pumpMessages();
  void showFailure(const char* what);

  bool topmost_ = false;
  HFONT bold_ = nullptr;
};

}  // namespace qh::builder::ui

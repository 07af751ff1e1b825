// What the builder's dialogs have in common: a dialog made from an in-memory template, shown
// beside its owner (which stays usable), with its own message loop that runs until the model
// hides the dialog. Every control event goes to the model's handler after the user's input has
// been copied into the model; afterwards every control is brought in line with the model again.
#pragma once

#include <windows.h>

#include <vector>

#include "builder/ui/dialog_template.h"
#include "platform/control_state.h"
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
  void run(HINSTANCE instance, HWND owner, DialogTemplate& dialog, bool topmost);

  virtual void init() {}
  // True when the event went to the model.
  virtual bool dispatch(int id, int code, HWND control) = 0;
  virtual void refreshControls() = 0;
  virtual bool open() const = 0;
  // The window's close box.
  virtual void closeBox() = 0;
  // Any other message of the dialog (WM_NOTIFY, a timer): as a dialog procedure answers.
  virtual INT_PTR other(UINT, WPARAM, LPARAM) { return FALSE; }

  void refresh();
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

  bool topmost_ = false;
  HFONT bold_ = nullptr;
};

}  // namespace qh::builder::ui

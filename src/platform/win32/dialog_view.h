// A window of ours made from an in-memory dialog template, shown above its owner (which stays
// usable), with its own message loop that runs until the model hides the dialog. Every control
// event goes to the model's handler after the user's input has been copied into the model;
// afterwards every control is brought in line with the model again. The boxes and pickers the
// handlers open belong to the dialog, and when the dialog goes, its owner gets the keyboard back.
#pragma once

#include <windows.h>

#include "platform/win32/dialog_template.h"
#include "platform/win32/view.h"
#include "platform/win32/win32_ui.h"
#include "base/text.h"

namespace qh::win32 {

class DialogView : public View {
 public:
  DialogView() : View(nullptr, u"Error") {}
  virtual ~DialogView();

 protected:
  // Creates the dialog and runs messages until `open()` turns false or the window goes away.
  // `boxes` is the Ui the model asks for boxes and pickers (null when it is not the program's:
  // the dialog's failures then go to boxes of its own).
  void run(HINSTANCE instance, HWND owner, DialogTemplate& dialog, bool topmost, Win32Ui* boxes);

  virtual void init() {}
  // The dialog has just appeared on screen, painted.
  virtual void shown() {}
  virtual bool open() const = 0;
  // The window's close box.
  virtual void closeBox() = 0;
  // Any other message of the dialog (WM_NOTIFY, a timer): as a dialog procedure answers.
  virtual INT_PTR other(UINT, WPARAM, LPARAM) { return FALSE; }

  void refresh() override;
  // Runs a handler that opens a system dialog of its own: a dialog that stays above the other
  // windows would otherwise cover it.
  template <typename F>
  void withoutTopmost(F handler) {
    if (topmost_) SetWindowPos(wnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    handler();
    if (topmost_ && IsWindow(wnd_))
      SetWindowPos(wnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  text textOf(int id) const;
  bool checkedOf(int id) const;
  void setBold(int id);
  void setCaption(const text& caption);

 private:
  INT_PTR dialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void pumpMessages();

  bool topmost_ = false;
  HFONT bold_ = nullptr;
  Win32Ui ownBoxes_;
};

}  // namespace qh::win32

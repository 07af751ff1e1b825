// The base of every window of ours that follows a window model (the installer's wizard, the
// builder's main window, its pages and its dialogs). It owns what they all do the same way:
// - the window procedure: the view is the window's creation parameter, and every message of the
//   window reaches the view's `dialogMessage` or `windowMessage`;
// - the refresh guard: while `refresh` brings the controls in line with the model, the
//   notifications our own updates raise are not taken for the user's;
// - the guard around a model handler: a failure is shown in an error box through `Ui` instead of
//   crossing into the system's window procedure, and the window follows the model afterwards;
// - the setters, each acting only where the control differs, so a refresh repaints (and costs
//   a round trip to the window system) only where something changed.
// setup.exe links it: it stays small, with no templates beyond the handler's reference.
#pragma once

#include <windows.h>

#include <type_traits>

#include "platform/control_state.h"
#include "platform/ui.h"
#include "base/text.h"

namespace qh::win32 {

class View {
 public:
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  HWND window() const { return wnd_; }
  // True while the controls are being brought in line with the model.
  bool refreshing() const { return root_->refreshing_; }
  // How many guarded handlers are running, one inside another's box or wait.
  int handlersRunning() const { return root_->running_; }
  // Brings every control in line with the model (through `refreshControls`), one refresh at a time.
  virtual void refresh() {
    if (!wnd_ || root_->refreshing_) return;
    root_->refreshing_ = true;
    refreshControls();
    root_->refreshing_ = false;
  }

 protected:
  // `ui` shows the error boxes, with `errorCaption` (a constant) as their caption.
  View(Ui* ui, text_view errorCaption) : ui_(ui), errorCaption_(errorCaption) {}
  // A view inside another view's window (a page of it): it shares that view's refresh guard,
  // error boxes and refresh.
  explicit View(View& root) : root_(&root) {}
  // Not virtual: a view is never deleted through this base, and setup.exe carries no deleting
  // destructors for it.
  ~View() = default;

  // ---- the window procedures --------------------------------------------------------------
  // Procedures for a window whose creation parameter is the view: the lParam of
  // CreateDialogParam for a dialog, the last argument of CreateWindowEx for a window class.
  static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A dialog's message (WM_INITDIALOG included), answered as a dialog procedure answers. (The
  // defaults live in view_defaults.cpp, where setup.exe, which overrides them, does not link them.)
  virtual INT_PTR dialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A window's message (WM_NCCREATE included), answered as a window procedure answers; the
  // default is the system's.
  virtual LRESULT windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- window classes ---------------------------------------------------------------------
  // The program's icon (resource `iconId`) in the two sizes the system shows it.
  struct Icons {
    HICON big = nullptr, small = nullptr;
  };
  static Icons loadIcons(HINSTANCE instance, int iconId);
  // Registers a window class of ours: the program's icons, the arrow cursor and the dialog face
  // colour; `extraBytes` is DLGWINDOWEXTRA for a dialog's own class.
  static bool registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, const Icons& icons,
                            int extraBytes = 0);

  // ---- events -----------------------------------------------------------------------------
  // A model handler for `guarded`: a callable returning true when the model heard of the event.
  // It only refers to the callable, as a lambda written in the call is.
  class Handler {
   public:
    template <typename F>
      requires(!std::is_same_v<std::remove_cvref_t<F>, Handler>)
    Handler(F&& f)  // NOLINT(google-explicit-constructor): a lambda in the call
        : callable_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* c) -> bool { return (*static_cast<std::remove_reference_t<F>*>(c))(); }) {}
    bool operator()() const { return call_(callable_); }

   private:
    void* callable_;
    bool (*call_)(void*);
  };
  // Runs a model handler so that no failure crosses into the system's window procedure: a
  // failure is shown in an error box and the window goes on. When the model heard of the event
  // (or the handler failed), the window follows the model afterwards. True in those cases.
  bool guarded(Handler handler);
  // `command` under the guard.
  bool guardedCommand(int id, int code, HWND control);
  // A control's notification: none while refreshing (our own updates of the controls raise them
  // too; they are not the user's), else `command` under the guard. Only events the model hears
  // of refresh the window: an edit's early notice (EN_UPDATE) must not put the model's old text
  // back before the change itself arrives.
  bool controlEvent(int id, int code, HWND control) { return !refreshing() && guardedCommand(id, code, control); }
  // Hands a control's notification to the model; true when it went to the model.
  virtual bool command(int id, int code, HWND control) = 0;
  // Brings every control in line with the model; `refresh` runs it under the refresh guard.
  virtual void refreshControls() = 0;

  // ---- the controls -------------------------------------------------------------------------
  virtual HWND item(int id) const { return GetDlgItem(wnd_, id); }
  void setText(int id, const text& value);
  void setCheck(int id, bool checked);
  void setEnabled(int id, bool enabled);
  void setVisible(int id, bool visible);
  void setProgress(int id, int position);
  // A button, check box or radio button as the model keeps it: caption, check, enabled and
  // visible, all four.
  void setButton(int id, const ControlState& state);

  HWND wnd_ = nullptr;
  // The boxes the error reports go to (a dialog may get its own when it is shown).
  Ui* ui_ = nullptr;

 private:
  View* root_ = this;
  text_view errorCaption_;
  bool refreshing_ = false;
  int running_ = 0;
};

}  // namespace qh::win32

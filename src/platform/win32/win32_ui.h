// What our window models ask of a person, answered with the system's own dialogs: message boxes
// with their icons, a one-line input box, the Open/Save and folder dialogs, the hourglass, and the
// one message pump that keeps a window painted during long steps (the view refreshes its controls
// from the model after it). Both setup.exe and packsmith.exe use it.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/ui.h"

namespace qh::win32 {

class Win32Ui : public Ui {
 public:
  // `owner` parents the dialogs; `afterPump` runs after every processMessages.
  void attach(HWND owner, std::function<void()> afterPump);

  MsgResult messageBox(const text& message, const text& caption, MsgIcon icon, MsgButtons buttons) override;
  std::optional<text> inputBox(const text& caption, const text& prompt, const text& initial) override;
  std::optional<text> openFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                     const text& initialDir) override;
  std::optional<text> saveFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                     const text& initialDir, const text& defaultExt) override;
  std::optional<text> folderDialog(const text& title, const text& initialDir) override;
  void processMessages() override;
  // The program's message loop: runs until WM_QUIT and returns its exit code. processMessages is
  // the same pump run only until the queue is empty, for long steps inside a handler.
  int messageLoop();
  void setBusy(bool busy) override;

  bool busy() const { return busy_; }

  // While it lives, the boxes and pickers open over `window`, one of the program's dialogs, so
  // that what the dialog's buttons open stays above the dialog and gives the keyboard back to it
  // when it closes. Scopes nest as the dialogs' own message loops do.
  class DialogScope {
   public:
    DialogScope(Win32Ui* ui, HWND window);
    ~DialogScope();
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

   private:
    Win32Ui* ui_;
    HWND previous_ = nullptr;
  };

 private:
  HWND boxOwner() const { return dialog_ ? dialog_ : owner_; }
  void dispatch(MSG& msg);
  std::optional<text> fileDialog(const text& title, const std::vector<FileFilter>& filters, const text& initialDir,
                                 const text& defaultExt, bool save);

  HWND owner_ = nullptr;
  HWND dialog_ = nullptr;  // the dialog the boxes belong to for now, if any
  std::function<void()> afterPump_;
  bool busy_ = false;
};

// The standard flags of a message box for these icons and buttons, and the answer for a result.
UINT messageBoxFlags(MsgIcon icon, MsgButtons buttons);
MsgResult messageBoxResult(int id);

}  // namespace qh::win32

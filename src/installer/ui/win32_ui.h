// What the installer's wizard asks of a person, answered with the system's own dialogs: message
// boxes with their icons, the folder browser, the hourglass, and the message pump that keeps the
// window painted during long steps (the view refreshes its controls from the model after it).
#pragma once

#include <windows.h>

#include <functional>

#include "platform/ui.h"

namespace qh::installer::ui {

class Win32Ui : public Ui {
 public:
  // `owner` parents the dialogs; `afterPump` runs after every processMessages.
  void attach(HWND owner, std::function<void()> afterPump);

  MsgResult messageBox(const text& message, const text& caption, MsgIcon icon, MsgButtons buttons) override;
  // The installer asks for no typed values and no files; only the folder browser is offered.
  std::optional<text> inputBox(const text& caption, const text& prompt, const text& initial) override;
  std::optional<text> openFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                     const text& initialDir) override;
  std::optional<text> saveFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                     const text& initialDir, const text& defaultExt) override;
  std::optional<text> folderDialog(const text& title, const text& initialDir) override;
  void processMessages() override;
  void setBusy(bool busy) override;

  bool busy() const { return busy_; }

 private:
  HWND owner_ = nullptr;
  std::function<void()> afterPump_;
  bool busy_ = false;
};

// The standard flags of a message box for these icons and buttons, and the answer for a result.
UINT messageBoxFlags(MsgIcon icon, MsgButtons buttons);
MsgResult messageBoxResult(int id);

}  // namespace qh::installer::ui

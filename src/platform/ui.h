// What the window models ask of a person. The Win32 views implement it with the real dialogs;
// tests implement it with a scripted fake (tests/support/scripted_ui.h) that answers and records.
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"

namespace qh {

enum class MsgIcon { None, Error, Warning, Information, Confirmation };
// YesNoDefaultNo: Yes and No with No as the button Enter presses, for a question where No is the
// safe answer.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, YesNoDefaultNo };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

struct FileFilter {
  text description;   // "Project files (*.qhp)"
  text pattern;       // "*.qhp"
};

class Ui {
 public:
  virtual ~Ui() = default;

  virtual MsgResult messageBox(const text& message, const text& caption, MsgIcon icon,
                               MsgButtons buttons) = 0;
  // Returns the text entered, or nothing when the user cancelled.
  virtual std::optional<text> inputBox(const text& caption, const text& prompt,
                                       const text& initial) = 0;
  virtual std::optional<text> openFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                             const text& initialDir) = 0;
  virtual std::optional<text> saveFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                             const text& initialDir, const text& defaultExt) = 0;
  virtual std::optional<text> folderDialog(const text& title, const text& initialDir) = 0;
  // Lets the window process pending messages; the view refreshes its controls from the model here.
  virtual void processMessages() = 0;
  virtual void setBusy(bool busy) = 0;
};

}  // namespace qh

// The Edit File dialog over EditFileModel: the file, its group, sub folder and kind.
#pragma once

#include <windows.h>

#include "builder/edit_file_model.h"
#include "platform/win32/win32_ui.h"

namespace qh::builder::ui {

// Control IDs, for the tests that drive the dialog.
enum EditFileControl : int {
  IDC_EF_FILES_CAPTION = 201,  // the bold "File(s):" of the top panel
  IDC_EF_FILE = 202,           // the file the entry names (read-only)
  IDC_EF_BROWSE = 203,         // "Browse..."
  IDC_EF_GROUP = 204,          // ComboBox1, "Installation group:"
  IDC_EF_SUB_FOLDER = 205,     // Edit1, "Sub Folder:"
  IDC_EF_KIND_FIRST = 206,     // "Copy only", "Copy + Desktop shortcut", "Copy + Startup shortcut", "Screensaver"
  IDC_EF_CONFIRM = 210,        // "Add" or "Change"
  IDC_EF_CANCEL = IDCANCEL,    // "Cancel"; Escape too
  IDC_EF_LABEL_FIRST = 220,
};

// Shows the dialog above `owner` (which stays usable) and returns when the model hides it. When
// the model has no file yet ("Add file"), the file picker opens over the dialog once it is on
// screen. `boxes`, the Ui the model asks, then opens the picker and any box over the dialog.
void showEditFileDialog(HINSTANCE instance, HWND owner, EditFileModel& model, win32::Win32Ui* boxes = nullptr);

}  // namespace qh::builder::ui

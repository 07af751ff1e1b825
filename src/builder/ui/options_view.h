// The Options dialog: three pages of settings on tabs and a bottom bar, over OptionsModel.
#pragma once

#include <windows.h>

#include "builder/options_model.h"
#include "platform/win32/win32_ui.h"

namespace qh::builder::ui {

// Control IDs, for the tests that drive the dialog.
enum OptionsControl : int {
  IDC_OPT_TABS = 100,
  // New Setup Details
  IDC_OPT_COMPANY = 101,        // Edit2
  IDC_OPT_FEEDBACK = 102,       // Edit4
  IDC_OPT_LOGO = 103,           // LogoEdit1
  IDC_OPT_LOGO_PICK = 104,
  IDC_OPT_AGREEMENT = 105,      // Edit3
  IDC_OPT_AGREEMENT_PICK = 106,
  // Default Locations
  IDC_OPT_PROJECTS = 111,       // Edit6
  IDC_OPT_PROJECTS_PICK = 112,
  IDC_OPT_DEPLOY_SUB = 113,     // Edit10
  IDC_OPT_ROOT = 114,           // ComboBox1
  IDC_OPT_KEY = 115,            // Edit1
  // Deployment Actions
  IDC_OPT_RUN_BEFORE = 121,     // Edit7
  IDC_OPT_RUN_BEFORE_PICK = 122,
  IDC_OPT_BEFORE_PARAMS = 123,  // Edit8
  IDC_OPT_RUN_AFTER = 124,      // Edit5
  IDC_OPT_RUN_AFTER_PICK = 125,
  IDC_OPT_AFTER_PARAMS = 126,   // Edit9
  IDC_OPT_OPEN_FOLDER = 127,    // CheckBox2
  // Bottom bar
  IDC_OPT_OK = 130,             // Button1
  IDC_OPT_CANCEL = IDCANCEL,    // Button2; Escape too
  IDC_OPT_CHECK_UPDATES = 131,  // CheckBox1
  IDC_OPT_CLEAR_RECENT = 132,   // Button3
  IDC_OPT_LABEL_FIRST = 140,
};

// Shows the dialog beside `owner` (which stays usable) and returns when the model hides it: OK,
// Cancel, the close box. The model decides what each of them changes.
void showOptionsDialog(HINSTANCE instance, HWND owner, OptionsModel& model, win32::Win32Ui* boxes = nullptr);

}  // namespace qh::builder::ui

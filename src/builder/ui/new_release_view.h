// The "New Release" window over NewReleaseModel: the news and the way to the download page.
#pragma once

#include <windows.h>

#include "builder/new_release_model.h"
#include "platform/win32/win32_ui.h"

namespace qh::builder::ui {

enum NewReleaseControl : int {
  IDC_NR_NEWS = 301,      // Label1
  IDC_NR_OK = 302,        // Button1, "&OK"
  IDC_NR_DOWNLOAD = 303,  // Button2, "- Go to Download Page -"
};

// Shows the window beside `owner` (which stays usable) while the model is visible and returns
// when it is hidden. The check itself is the model's timer: whoever keeps the model starts a
// timer of `Timer1Interval` while `Timer1Enabled` is set, calls `Timer1Timer` when it fires, and
// calls this when the model has become visible.
void showNewReleaseWindow(HINSTANCE instance, HWND owner, NewReleaseModel& model, win32::Win32Ui* boxes = nullptr);

}  // namespace qh::builder::ui

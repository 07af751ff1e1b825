// The builder's three secondary windows. Each is shown while its model says so and follows it;
// the main window calls these when a model asks to be shown.
#pragma once

#include <windows.h>

#include "builder/edit_file_model.h"
#include "builder/new_release_model.h"
#include "builder/options_model.h"

namespace qh::builder::ui {

void showOptionsDialog(HINSTANCE, HWND owner, OptionsModel&);
void showEditFileDialog(HINSTANCE, HWND owner, EditFileModel&);
void showNewReleaseWindow(HINSTANCE, HWND owner, NewReleaseModel&);

}  // namespace qh::builder::ui

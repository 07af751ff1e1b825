// Stand-ins for the three secondary windows until their views exist: each closes its window the
// way its Cancel or OK does, so the main window never waits for a window nobody can see.
#include "builder/ui/dialog_views.h"

namespace qh::builder::ui {

void showOptionsDialog(HINSTANCE, HWND, OptionsModel& options) { options.FormClose(); }

void showEditFileDialog(HINSTANCE, HWND, EditFileModel& files) { files.CancelClick(); }

void showNewReleaseWindow(HINSTANCE, HWND, NewReleaseModel& release) { release.Visible = false; }

}  // namespace qh::builder::ui

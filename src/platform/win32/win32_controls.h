// Small helpers every Win32 view of ours uses: the program's arguments, a window's text, fonts
// derived from a control's font, and setters that touch a control only when its state differs,
// so that a refresh from the model repaints (and costs a round trip to the window system) only
// where something changed.
#pragma once

#include <windows.h>

#include <vector>

#include "base/text.h"

namespace qh::win32 {

// The program's arguments as the system split them, without the program path.
std::vector<text> commandLineArguments();

// The lines joined with CR LF, as a multi-line edit control shows them.
text joinLines(const std::vector<text>& lines);

text windowText(HWND window);

// A copy of `base` (the GUI font when null) in bold and/or italic; the caller deletes it.
HFONT fontLike(HFONT base, bool bold, bool italic);

// Each does nothing when `control` is null or already in the state asked for.
void setControlText(HWND control, const text& value);
void setControlCheck(HWND control, bool checked);
void setControlEnabled(HWND control, bool enabled);
void setControlVisible(HWND control, bool visible);
void setControlProgress(HWND control, int position);

}  // namespace qh::win32

// The common controls library, loaded at the time of use rather than imported. It is not one of
// the system's known DLLs: imported, it would be looked for beside the program before the
// program could restrict the search, and a copy planted in a download folder would be loaded
// with the program's rights. Loaded by name after the restriction, it comes from the
// side-by-side store in the version the manifest names (6, with the system's visual style), or
// from System32; never from the program's folder.
//
// The functions keep the library's own names and signatures.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace qh::comctl32 {

// Registers the control classes the caller's windows use. False when the library cannot be
// loaded; windows of those classes then cannot be created.
bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
// An index of -1 adds the icon at the end (what the library's ImageList_AddIcon macro does).
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP picture, COLORREF mask);

}  // namespace qh::comctl32

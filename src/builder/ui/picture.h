// Pictures for the logo and icon previews, read by the system's imaging component (WIC): .jpg,
// .jpeg, .bmp, .ico and .png. The preview panels are white, so the picture comes back already
// laid on white, at the size asked for.
#pragma once

#include <windows.h>

#include "base/text.h"

namespace qh::builder::ui {

// A bitmap of `width` by `height` pixels, or null when the file is no picture the system reads.
// An icon file gives its largest picture. The caller deletes the bitmap.
HBITMAP loadPicture(const text& path, int width, int height);

}  // namespace qh::builder::ui

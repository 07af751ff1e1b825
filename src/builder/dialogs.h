// The builder's titles, file dialog filters and the error report for file failures, shared by
// the builder's windows.
#pragma once

#include <vector>

#include "platform/os.h"
#include "platform/ui.h"
#include "base/text.h"

namespace qh::builder {

inline constexpr text_view kAppTitle = u"Crateline Wizard";
inline constexpr text_view kWindowTitle = u"Crateline Wizard v2.00";

inline constexpr text_view kProjectFilter = u"Project Files (*.qhp)|*.qhp";
inline constexpr text_view kLogoFilter =
    u"Supported images (.jpg, jpeg, bmp, ico, png)|*.jpg;*.jpeg;*.ico;*.png;*.bmp|All files (*.*)|*.*";
inline constexpr text_view kIconFilter = u"Icon files (*.ico)|*.ico|All files (*.*)|*.*";
inline constexpr text_view kTextFilter = u"Text files (*.txt)|*.txt|All files (*.*)|*.*";
inline constexpr text_view kRunFilter = u"Supported files (.exe,bat,com)|*.exe;*.bat;*.com|All files (*.*)|*.*";

// "description|pattern|description|pattern" as the dialogs take it.
std::vector<FileFilter> parseFilter(text_view filter);

// The error box for a file or folder that could not be read or written: what failed, the path
// and the system's reason, e.g.
//   Cannot create file "c:\x\a.qhp". Access is denied.
void showIoError(Ui& ui, text_view what, const text& path, const text& reason);

}  // namespace qh::builder

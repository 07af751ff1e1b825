// setup.exe runs from download folders, where a planted DLL could sit beside it. Called first
// thing at entry: from then on DLLs load from System32 only (and from the side-by-side store for
// the common controls the manifest names).
#pragma once

namespace qh::installer::ui {

// True when the system honoured the restriction.
bool restrictDllSearch();

}  // namespace qh::installer::ui

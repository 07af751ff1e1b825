// The programs run from download folders, where a planted DLL could sit beside them. Called
// first thing at entry: from then on DLLs load from System32 only (and from the side-by-side
// store for the common controls a manifest names). Freestanding (no exceptions, no C++ library)
// so that the self-extractor links it too.
#pragma once

namespace qh {

// True when the system honoured the restriction; otherwise at least the current folder has
// been taken out of the search.
bool restrictDllSearch();

}  // namespace qh

// The programs run from download folders, where a planted DLL could sit beside them. Called
// first thing at entry: from then on DLLs load from System32 only (and from the side-by-side
// store for the common controls a manifest names). Freestanding (no exceptions, no C++ library)
// so that the self-extractor links it too.
//
// The loader resolves a program's load-time imports before its first line runs, so only the
// system's known DLLs (which always come from System32) may be imported; every other DLL is
// loaded here, at the time of use, from System32 only.
#pragma once

#include <windows.h>

namespace qh {

// True when the system honoured the restriction; otherwise at least the current folder has
// been taken out of the search.
bool restrictDllSearch();

// Loads `name` (a bare file name such as L"winhttp.dll") from the system folder, never from the
// program's folder or the current one. A manifest's side-by-side redirection still applies, so
// the common controls come in the version the manifest names. Null when it cannot be loaded.
HMODULE loadSystemDll(const wchar_t* name);

// A function of a loaded DLL as the typed pointer `Fn`, which must carry the function's calling
// convention (WINAPI for the system's). Null when the DLL lacks it.
template <typename Fn>
Fn systemProc(HMODULE dll, const char* name) {
  return dll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
}

}  // namespace qh

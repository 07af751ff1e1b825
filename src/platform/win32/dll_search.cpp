#include "platform/win32/dll_search.h"

namespace qh {

bool restrictDllSearch() {
  // Looked up at run time: systems without the DLL-directory update lack the function, and
  // importing it would keep the program from starting there at all.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDefault = systemProc<SetDefaultDllDirectoriesFn>(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  // An empty DLL directory also takes the current folder out of the search for whatever the
  // restriction does not cover (and is all there is without it).
  SetDllDirectoryW(L"");
  return setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE loadSystemDll(const wchar_t* name) {
  HMODULE dll = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dll || GetLastError() != ERROR_INVALID_PARAMETER) return dll;
  // A system without the search flags refuses them as a bad parameter: name the System32 copy
  // in full, and let its own dependencies be looked for beside it.
  wchar_t path[MAX_PATH];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  size_t length = 0;
  while (name[length]) ++length;
  if (n == 0 || n + 1 + length >= MAX_PATH) return nullptr;
  path[n++] = L'\\';
  for (size_t i = 0; i <= length; ++i) path[n + i] = name[i];
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace qh

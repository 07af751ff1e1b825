#include "installer/ui/dll_search.h"

#include <windows.h>

namespace qh::installer::ui {

bool restrictDllSearch() {
  // Looked up at run time: systems without the DLL-directory update lack the function, and
  // importing it would keep the program from starting there at all.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  // Without it, at least take the current folder out of the search.
  SetDllDirectoryW(L"");
  return false;
}

}  // namespace qh::installer::ui

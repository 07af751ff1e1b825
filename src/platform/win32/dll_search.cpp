#include "platform/win32/dll_search.h"

#include <windows.h>

namespace qh {

bool restrictDllSearch() {
  // Looked up at run time: systems without the DLL-directory update lack the function, and
  // importing it would keep the program from starting there at all.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                 reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                           : nullptr;
  // An empty DLL directory also takes the current folder out of the search for whatever the
  // restriction does not cover (and is all there is without it).
  SetDllDirectoryW(L"");
  return setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace qh

// Stands in for setup.exe inside a test package: writes the folder it runs in, the working
// folder, whether the self-extractor's progress window is still there, and the files beside it
// (name and size) to the file named by QH_SFX_PROBE_OUT, and exits with QH_SFX_PROBE_EXIT
// (default 0).
//
// With QH_SFX_PROBE_HANG=1 it plays a setup.exe that hangs after starting the application: it
// starts a copy of itself with the argument /app (which waits for ever), adds "pid=" (its own
// process) and "app=" (the copy's) as the record's last lines, and waits for ever.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && !wcscmp(argv[1], L"/app")) {
    Sleep(INFINITE);
    return 0;
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder.resize(folder.find_last_of(L'\\'));
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const wchar_t* out = _wgetenv(L"QH_SFX_PROBE_OUT");
  if (!out) return 90;
  FILE* f = _wfopen(out, L"w, ccs=UTF-8");
  if (!f) return 91;
  fwprintf(f, L"folder=%ls\ncwd=%ls\nprogress=%d\n", folder.c_str(), cwd,
           FindWindowW(L"QuillheronSfxProgress", nullptr) != nullptr);
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      fwprintf(f, L"file=%ls %lu\n", found.cFileName, found.nFileSizeLow);
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  const wchar_t* hang = _wgetenv(L"QH_SFX_PROBE_HANG");
  if (hang && !wcscmp(hang, L"1")) {
    std::wstring command = L"\"" + std::wstring(self) + L"\" /app";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION app = {};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &app)) return 92;
    fwprintf(f, L"pid=%lu\napp=%lu\n", GetCurrentProcessId(), app.dwProcessId);
    fclose(f);
    Sleep(INFINITE);
  }
  fclose(f);
  const wchar_t* code = _wgetenv(L"QH_SFX_PROBE_EXIT");
  return code ? _wtoi(code) : 0;
}

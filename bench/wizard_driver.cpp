// wizard_driver.exe: starts setup.exe, walks it through its wizard as a person in a hurry would
// and times the install: from the press of Next on the Summary page until the Finished page
// shows (the run's one-second wait included). Built by bench/install_bench.py.
//
//   wizard_driver SETUP_EXE FOLDER [TIMEOUT_S [SETUP_ARGUMENT...]]
//
// Types FOLDER into the Location page, agrees to the licence, answers Yes/OK to every question,
// presses Finish at the end, waits until the process has ended, and prints the install's seconds
// on stdout. Only the window of the process it started is driven: the wizard of an earlier run
// may still be closing. Exit code 1 on a time-out or when the window goes away before the
// Finished page.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "installer/ui/resource.h"

namespace {

constexpr int kSummary = 6, kFinished = 8;

// The visible top-level window of class `cls` that belongs to process `pid`, or null.
HWND findWindowOf(DWORD pid, const wchar_t* cls) {
  struct Found {
    DWORD pid;
    const wchar_t* cls;
    HWND window;
  } found{pid, cls, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Found*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t name[32] = {};
        GetClassNameW(w, name, 32);
        if (owner == f->pid && IsWindowVisible(w) && wcscmp(name, f->cls) == 0) {
          f->window = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// The visible wizard window of process `pid`, or null.
HWND findWizard(DWORD pid) { return findWindowOf(pid, L"QhHeronWizard"); }

int visiblePage(HWND wizard) {
  for (int p = 0; p < QH_PAGE_COUNT; ++p) {
    HWND page = GetDlgItem(wizard, IDD_PAGE_FIRST + p);
    if (page && IsWindowVisible(page)) return p;
  }
  return -1;
}

HWND control(HWND wizard, int id) {
  if (id >= 1100) return GetDlgItem(GetDlgItem(wizard, IDD_PAGE_FIRST + (id - 1100) / 100), id);
  return GetDlgItem(wizard, id);
}

// A message box of the installer's process, if one is open: answered Yes or OK.
bool answerQuestion(DWORD pid) {
  HWND box = findWindowOf(pid, L"#32770");
  if (!box) return false;
  for (int id : {IDYES, IDOK}) {
    if (HWND button = GetDlgItem(box, id)) {
      PostMessageW(button, BM_CLICK, 0, 0);
      return true;
    }
  }
  return false;
}

double seconds() {
  static LARGE_INTEGER frequency{};
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: wizard_driver SETUP_EXE FOLDER [TIMEOUT_S [SETUP_ARGUMENT...]]\n", stderr);
    return 2;
  }
  std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
  for (int i = 4; i < argc; ++i) commandLine += L" " + std::wstring(argv[i]);
  const std::wstring folder = argv[2];
  const double deadline = seconds() + (argc > 3 ? _wtof(argv[3]) : 600.0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return std::fprintf(stderr, "wizard_driver: cannot start %ls (%lu)\n", argv[1], GetLastError()), 1;
  CloseHandle(process.hThread);
  const DWORD pid = process.dwProcessId;
  HWND wizard = nullptr;
  while (!(wizard = findWizard(pid))) {
    if (seconds() > deadline) return std::fputs("wizard_driver: no installer window\n", stderr), 1;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
      return std::fputs("wizard_driver: setup ended before its window showed\n", stderr), 1;
    Sleep(10);
  }

  int lastPage = -2;
  double lastPress = 0, pressed = 0;
  HWND finished = GetDlgItem(wizard, IDD_PAGE_FIRST + kFinished);
  for (;;) {
    if (seconds() > deadline) return std::fputs("wizard_driver: time-out\n", stderr), 1;
    if (!IsWindow(wizard)) {
      DWORD code = STILL_ACTIVE;
      if (WaitForSingleObject(process.hProcess, 5000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
      if (code == STILL_ACTIVE) return std::fputs("wizard_driver: the window went away, setup still runs\n", stderr), 1;
      return std::fprintf(stderr, "wizard_driver: the window went away, setup ended with 0x%lx\n", code), 1;
    }
    if (pressed > 0) {
      // Two requests every 10 ms: the driver must not slow the window it measures.
      if (!IsWindowVisible(finished)) {
        Sleep(10);
        continue;
      }
      const double took = seconds() - pressed;
      HWND run = control(wizard, IDC_CHECKBOX6);
      if (run && SendMessageW(run, BM_GETCHECK, 0, 0) == BST_CHECKED) PostMessageW(run, BM_CLICK, 0, 0);
      PostMessageW(control(wizard, IDC_BUTTON2), BM_CLICK, 0, 0);
      // The next run starts only once this setup has gone.
      if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
        return std::fputs("wizard_driver: setup did not end after Finish\n", stderr), 1;
      std::printf("%.3f\n", took);
      std::fflush(stdout);
      return 0;
    }
    if (answerQuestion(pid)) {
      // The answer goes on with the press that asked: no second press for this page.
      lastPress = seconds();
      Sleep(50);
      continue;
    }
    const int page = visiblePage(wizard);
    if (page > kSummary)
      return std::fputs("wizard_driver: the Summary page was passed by a press that was not timed\n", stderr), 1;
    HWND next = control(wizard, IDC_BUTTON2);
    HWND agree = control(wizard, IDC_CHECKBOX1);
    if (page == 1 && SendMessageW(agree, BM_GETCHECK, 0, 0) != BST_CHECKED) PostMessageW(agree, BM_CLICK, 0, 0);
    // A press that left the page where it was for two seconds (a tick still on its way) is repeated.
    if (page < 0 || !IsWindowEnabled(next) || (page == lastPage && seconds() - lastPress < 2.0)) {
      Sleep(20);
      continue;
    }
    lastPage = page;
    lastPress = seconds();
    if (page == 2) SetWindowTextW(control(wizard, IDC_DIRECTORYEDIT1), folder.c_str());
    if (page == kSummary) pressed = seconds();
    PostMessageW(next, BM_CLICK, 0, 0);
  }
}

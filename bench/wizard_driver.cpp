// wizard_driver.exe: walks a running setup.exe through its wizard as a person in a hurry would
// and times the install: from the press of Next on the Summary page until the Finished page
// shows (the run's one-second wait included). Built by bench/install_bench.py.
//
//   wizard_driver FOLDER [TIMEOUT_S]
//
// Types FOLDER into the Location page, agrees to the licence, answers Yes/OK to every question,
// presses Finish at the end, and prints the install's seconds on stdout. Exit code 1 on a
// time-out or when the window goes away before the Finished page.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "installer/ui/resource.h"

namespace {

constexpr int kSummary = 6, kFinished = 8;

HWND findWizard() { return FindWindowW(L"QhHeronWizard", nullptr); }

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
  struct Found {
    DWORD pid;
    HWND box;
  } found{pid, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Found*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        if (owner == f->pid && IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0) {
          f->box = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  if (!found.box) return false;
  for (int id : {IDYES, IDOK}) {
    if (HWND button = GetDlgItem(found.box, id)) {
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
  if (argc < 2) {
    std::fputs("usage: wizard_driver FOLDER [TIMEOUT_S]\n", stderr);
    return 2;
  }
  const std::wstring folder = argv[1];
  const double deadline = seconds() + (argc > 2 ? _wtof(argv[2]) : 600.0);
  HWND wizard = nullptr;
  while (!(wizard = findWizard()) || !IsWindowVisible(wizard)) {
    if (seconds() > deadline) return std::fputs("wizard_driver: no installer window\n", stderr), 1;
    Sleep(10);
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(wizard, &pid);

  int lastPage = -2;
  double lastPress = 0, pressed = 0;
  HWND finished = GetDlgItem(wizard, IDD_PAGE_FIRST + kFinished);
  for (;;) {
    if (seconds() > deadline) return std::fputs("wizard_driver: time-out\n", stderr), 1;
    if (!IsWindow(wizard)) return std::fputs("wizard_driver: the window went away\n", stderr), 1;
    if (pressed > 0) {
      // Two requests every 10 ms: the driver must not slow the window it measures.
      if (!IsWindowVisible(finished)) {
        Sleep(10);
        continue;
      }
      std::printf("%.3f\n", seconds() - pressed);
      std::fflush(stdout);
      HWND run = control(wizard, IDC_CHECKBOX6);
      if (run && SendMessageW(run, BM_GETCHECK, 0, 0) == BST_CHECKED) PostMessageW(run, BM_CLICK, 0, 0);
      PostMessageW(control(wizard, IDC_BUTTON2), BM_CLICK, 0, 0);
      return 0;
    }
    if (answerQuestion(pid)) {
      Sleep(50);
      continue;
    }
    const int page = visiblePage(wizard);
    HWND next = control(wizard, IDC_BUTTON2);
    HWND agree = control(wizard, IDC_CHECKBOX1);
    if (page == 1 && SendMessageW(agree, BM_GETCHECK, 0, 0) != BST_CHECKED) PostMessageW(agree, BM_CLICK, 0, 0);
    // A press that left the page where it was (a question, a tick still on its way) is repeated.
    if (page < 0 || !IsWindowEnabled(next) || (page == lastPage && seconds() - lastPress < 0.5)) {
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

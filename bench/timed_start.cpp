// timed_start.exe: starts a program, waits for it to end and prints the seconds between, as seen
// from inside Wine. Timing `wine64 program` from outside also counts the loader's start and how
// long Wine's helper processes keep the output pipes open (seconds, at times), which the
// installers being compared do not spend on a desktop. Built by bench/install_bench.py.
//
//   timed_start PROGRAM [ARGUMENT...]     prints "SECONDS EXIT_CODE"
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: timed_start PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool quote = arg.find(L' ') != std::wstring::npos && arg.front() != L'/';
    commandLine += (i > 1 ? L" " : L"") + (quote ? L"\"" + arg + L"\"" : arg);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return std::fprintf(stderr, "timed_start: cannot start %ls (%lu)\n", argv[1], GetLastError()), 1;
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("%.3f %lu\n", double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart), code);
  return 0;
}

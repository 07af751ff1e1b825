// engine_tool.exe: the install run alone, without a window, over a deployment folder made by
// packsmithc (--mode files). Installs every group of its setup.ini into FOLDER the way the
// wizard's run does, and prints the run's seconds. Built by bench/install_bench.py against the
// win64 build's libraries.
//
//   engine_tool DEPLOYMENT_FOLDER TARGET_FOLDER
#include <windows.h>

#include <cstdio>

#include "formats/setup_ini.h"
#include "installer/install_run.h"
#include "platform/win32/win32_os.h"
#include "shared/text_handler.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: engine_tool DEPLOYMENT_FOLDER TARGET_FOLDER\n", stderr);
    return 2;
  }
  qh::Win32Os os;
  qh::TextHandler handler(os);
  qh::text source = qh::fromWide(argv[1]);
  if (source.empty() || source.back() != u'\\') source += u"\\";
  qh::formats::SetupConfig config;
  if (qh::formats::readSetupIni(os, source + u"setup.ini", {}, config) != qh::formats::ReadResult::Ok) {
    std::fputs("engine_tool: setup.ini cannot be read\n", stderr);
    return 1;
  }
  qh::installer::InstallRequest request;
  request.installFolder = qh::fromWide(argv[2]);
  request.sourceFolder = source;
  request.groupFiles = config.groupFiles;
  request.groupChosen.fill(true);
  request.startMenuFolder = u"Engine Bench";
  request.desktopShortcut = false;
  request.progName = config.progName;
  request.setupHeading = config.setupHeading;
  request.publisher = config.publisher;

  qh::installer::InstallPageState page;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  qh::installer::InstallOutcome outcome = qh::installer::InstallRun(os, handler, request, page).run();
  QueryPerformanceCounter(&end);
  if (outcome.failed) {
    std::fprintf(stderr, "engine_tool: %s\n", qh::toUtf8(outcome.failureMessage).c_str());
    return 1;
  }
  std::printf("%.3f\n", double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  return 0;
}

// setup.exe: the installer and uninstaller window program, or with /S the same runs without a
// window (with /PASSIVE, with a window that only shows their progress). The process ends with an
// ExitCode (setup_switches.h) in every mode.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "installer/install_log.h"
#include "installer/installer_wizard.h"
#include "installer/setup_switches.h"
#include "installer/silent_ui.h"
#include "installer/ui/switches_dialog.h"
#include "installer/ui/wizard_view.h"
#include "platform/win32/dll_search.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_os.h"

namespace {

using namespace qh::installer;
using qh::installer::ui::showSwitches;

// The command line after the program's own name (quoted or not).
qh::text commandLineTail() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  return qh::fromWide(p);
}

// Text for whoever started a silent setup: its standard output, or the console it was started
// from.
void writeToStdout(const qh::text& message) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
    out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const std::string bytes = qh::toUtf8(message + u"\r\n");
  DWORD written = 0;
  WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}


// This program's own path, for the elevated restart.
qh::text selfPath() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
  return qh::fromWide(std::wstring_view(path, length));
}

// Who the run is for, and how an elevated restart hands the log over.
void prepareScope(InstallerWizard& model, const Switches& s, const qh::text& commandLine, FileLog& log) {
  model.scopeSwitch = s.scope;
  model.elevatedCopy = s.elevatedCopy;
  model.selfPath = selfPath();
  model.commandLine = commandLine;
  model.onHandOff = [&log](bool goesOn) {
    if (goesOn) log.resume();
    else log.suspend();
  };
}

InstallerWizard::Choices choicesOf(const Switches& s) {
  InstallerWizard::Choices c;
  c.folder = s.folder;
  if (s.type == TypeSwitch::Full) c.type = InstallType::Full;
  if (s.type == TypeSwitch::Minimal) c.type = InstallType::Minimal;
  if (s.type == TypeSwitch::Custom) c.type = InstallType::Custom;
  c.groups = s.groups;
  return c;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // First of all: nothing may be loaded from the folder the installer was downloaded to.
  qh::restrictDllSearch();

  const qh::text commandLine = commandLineTail();
  const Switches switches = parseSwitches(commandLine);
  if (switches.help && switches.error.empty()) {
    if (switches.silent) writeToStdout(switchesHelpText());
    else showSwitches(instance, qh::text());
    return kExitDone;
  }
  qh::Win32Os os;

  // A silent run always keeps a log: it is the only place its messages can go. A log that
  // cannot be made does not stop the run; the run ends with warnings (and the wizard says so).
  FileLog log;
  LogSink* sink = nullptr;
  qh::text logPath;
  if (switches.log || switches.silent) {
    logPath = switches.logFile.empty() ? defaultLogPath(os.tempPath()) : switches.logFile;
    log.open(os.nativePath(logPath));
    log.write(u"Setup", u"started from " + os.exeFolder() + u" with: " + commandLine);
    sink = &log;
  }

  if (!switches.error.empty()) {
    logLine(sink, u"Error", switches.error);
    if (!switches.silent) showSwitches(instance, switches.error);
    return closeLog(sink, kExitStartUpFailed);
  }

  // Shell links and the folder browser need COM on this thread.
  OleInitialize(nullptr);

  if (switches.silent && !switches.passive) {
    SilentUi ui(sink);
    InstallerWizard model(os, ui);
    model.log = sink;
    model.logFile = logPath;
    model.choices = choicesOf(switches);
    model.allowDowngrade = switches.allowDowngrade;
    prepareScope(model, switches, commandLine, log);
    return closeLog(sink, model.runUnattended(switches.wizardArgs));
  }

  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  // /PASSIVE: the wizard's window shows the silent run's progress; the run's questions get the
  // silent answers, and the window's own Ui only keeps it painted.
  qh::win32::Win32Ui ui;
  PassiveUi passive(sink, ui);
  InstallerWizard model(os, switches.passive ? static_cast<qh::Ui&>(passive) : ui);
  model.log = sink;
  model.logFile = logPath;
  model.choices = choicesOf(switches);
  model.allowDowngrade = switches.allowDowngrade;
  prepareScope(model, switches, commandLine, log);
  qh::installer::ui::WizardView view(instance, model, ui, switches.wizardArgs, switches.passive);
  if (!view.create()) {
    logLine(sink, u"Error", u"The installer window could not be created.");
    if (!switches.passive)
      MessageBoxW(nullptr, L"The installer window could not be created.", L"Error", MB_OK | MB_ICONERROR);
    ExitProcess(UINT(closeLog(sink, kExitStartUpFailed)));
  }
  return view.run();
}

// setup.exe: the installer and uninstaller window program.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "installer/installer_wizard.h"
#include "installer/ui/wizard_view.h"
#include "platform/win32/dll_search.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_os.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // First of all: nothing may be loaded from the folder the installer was downloaded to.
  qh::restrictDllSearch();

  // Shell links and the folder browser need COM on this thread.
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  qh::Win32Os os;
  qh::win32::Win32Ui ui;
  qh::installer::InstallerWizard model(os, ui);
  qh::installer::ui::WizardView view(instance, model, ui, qh::win32::commandLineArguments());
  if (!view.create()) {
    MessageBoxW(nullptr, L"The installer window could not be created.", L"Error", MB_OK | MB_ICONERROR);
    ExitProcess(0);
  }
  return view.run();
}

// packsmith.exe: the builder's window program.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <cstdlib>

#include "builder/edit_file_model.h"
#include "builder/main_model.h"
#include "builder/new_release_model.h"
#include "builder/options_model.h"
#include "builder/ui/main_view.h"
#include "platform/win32/dll_search.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_os.h"
#include "platform/win32/win32_ui.h"
#include "shared/text_handler.h"

namespace {

// The maker's host for the release check and the help pages. The tests point it at a server of
// their own on the loopback interface, so no test ever reaches the network.
qh::text makerHost() {
  const wchar_t* host = _wgetenv(L"QH_PACKSMITH_MAKER_HOST");
  return host && *host ? qh::fromWide(host) : qh::text();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // First of all: nothing may be loaded from the folder the builder was started from.
  qh::restrictDllSearch();

  // The folder browser, the pictures and the shell's file information need COM on this thread.
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                                      ICC_TAB_CLASSES | ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES |
                                                      ICC_USEREX_CLASSES};
  InitCommonControlsEx(&controls);

  qh::Win32Os os;
  qh::win32::Win32Ui ui;
  qh::TextHandler th(os);

  // The settings live in the Options dialog's fields and the Edit File dialog hands its entry to
  // the main window, so both models exist before the main window's; the release check reads the
  // settings.
  qh::builder::OptionsModel options(os, ui, th);
  qh::builder::EditFileModel files(ui);
  qh::builder::MainModel main(os, ui, th, options, files);
  main.commandLine = qh::win32::commandLineArguments();
  qh::builder::ReleaseCheckConfig release;
  if (const qh::text host = makerHost(); !host.empty()) {
    release.makerHost = host;
    main.webHost = u"http://" + host;
  }
  qh::builder::NewReleaseModel newRelease(os, ui, options, release);

  qh::builder::ui::MainView view(instance, {main, options, files, newRelease}, ui);
  if (!view.create()) {
    MessageBoxW(nullptr, L"The builder's window could not be created.", L"Error", MB_OK | MB_ICONERROR);
    return 1;
  }
  view.show(showCommand);
  const int code = view.run();
  OleUninitialize();
  return code;
}

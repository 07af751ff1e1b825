// The installer window: binds the dialog templates to the wizard model. Every control event goes
// to the model's handler (after copying what the user changed into the model), and afterwards
// every control is brought in line with the model again; the same refresh runs inside the Ui's
// message pump and whenever the install run asks for a redraw. While the install run works only
// the Install page can change, so then only its controls are compared, against what the view
// last put into them, and only those that differ are touched and painted. The view keeps no
// state of its own beyond the window handles, what the Install page shows, and the fonts and
// pictures it made.
#pragma once

#include <windows.h>

#include <array>
#include <utility>
#include <vector>

#include "installer/installer_wizard.h"
#include "installer/ui/resource.h"
#include "platform/win32/view.h"
#include "platform/win32/win32_ui.h"

namespace qh::installer::ui {

using win32::Win32Ui;

inline constexpr wchar_t kWizardClass[] = L"QhHeronWizard";
inline constexpr wchar_t kApplicationClass[] = L"QhSetupApplication";

class WizardView : public win32::View {
 public:
  // `unattended`: the window only shows the model's unattended run (/PASSIVE), which starts at
  // the first activation and ends the program when it is done.
  WizardView(HINSTANCE instance, InstallerWizard& model, Win32Ui& ui, std::vector<text> args,
             bool unattended = false);
  ~WizardView();

  // Creates the application window and the installer window and shows it; false on failure.
  bool create();
  // Runs the message loop until the program ends.
  int run();

  // Brings every control in line with the model; ends the program when the model has ended.
  void refresh() override;

  // How many refreshes changed something on the Install page (a bar, the status text).
  int installPageRedraws() const { return installPageRedraws_; }

 private:
  // The installer window and its pages are dialogs; the application window is a window of a
  // class of its own.
  INT_PTR dialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  bool registerClasses();
  void initFrame(HWND window);
  void makeFonts();
  void layout();
  void fitPage(HWND page, int width, int height);
  INT_PTR frameMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool command(int id, int code, HWND control) override;
  void startUp();
  void runUnattended();
  void closeRequested();
  void paintNow();
  void showPage(int index);
  void refreshControls() override;
  // True while the install run works on the shown Install page: nothing else can change.
  bool installing() const;
  void refreshInstallPage();
  void refreshPicture();
  void endProgram();

  HWND item(int id) const override;

  HINSTANCE instance_;
  InstallerWizard& model_;
  Win32Ui& windowUi_;
  std::vector<text> args_;
  bool unattended_ = false, runStarted_ = false;
  HWND app_ = nullptr;
  std::array<HWND, QH_PAGE_COUNT> pages_{};
  // Controls by ID, looked up once; sorted by ID (a sorted vector: a map would bring the
  // library's tree code into setup.exe for this one table).
  mutable std::vector<std::pair<int, HWND>> handles_;
  // What the Install page shows; -1 and a text no status has force the first write.
  text shownStatus_ = u"\x1F";
  int shownFileProgress_ = -1, shownOverallProgress_ = -1;
  std::vector<HWND> unpainted_;          // Install page controls changed since the last paint
  int installPageRedraws_ = 0;
  int shownPage_ = -1;
  int dpi_ = 96;
  HFONT headingFont_ = nullptr, boldFont_ = nullptr, boldItalicFont_ = nullptr;
  HICON picture_ = nullptr;
  text pictureFile_;
  HBITMAP tick_ = nullptr;
  Icons icons_;
};

}  // namespace qh::installer::ui

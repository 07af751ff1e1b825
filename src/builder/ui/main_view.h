// packsmith's main window: the menus, the toolbar, the status bar with the deployment's progress
// bar, and the editor's three pages on a tab control. Every event goes to the model's handler
// (after copying in what the user changed), and afterwards the whole window is brought in line
// with the model; the same refresh runs inside the Ui's message pump, so long runs keep the
// window current. The secondary windows are shown whenever their models ask to be.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <memory>
#include <vector>

#include "builder/edit_file_model.h"
#include "builder/main_model.h"
#include "builder/new_release_model.h"
#include "builder/options_model.h"
#include "platform/win32/view.h"
#include "platform/win32/win32_ui.h"

namespace qh::builder::ui {

class PageView;

inline constexpr wchar_t kMainWindowClass[] = L"QhPacksmithMain";
inline constexpr int kClientWidth = 744, kClientHeight = 473;

struct BuilderModels {
  MainModel& main;
  OptionsModel& options;
  EditFileModel& files;
  NewReleaseModel& release;
};

class MainView : public win32::View {
 public:
  MainView(HINSTANCE instance, BuilderModels models, win32::Win32Ui& ui);
  ~MainView();

  // Creates the window (hidden); false on failure.
  bool create();
  void show(int showCommand);
  // The message loop until the window has gone; the program's exit code.
  int run();

  void refresh() override;
  HINSTANCE instance() const { return instance_; }
  MainModel& model() { return m_.main; }
  int dpi() const { return dpi_; }
  // Runs a model handler as a control event: failures become the error box, then a refresh.
  template <typename F>
  void handle(F&& f) {
    guarded([&] {
      f();
      return true;
    });
  }

 private:
  LRESULT windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool registerClass();
  void build();
  void buildMenu();
  void buildToolbar();
  void makeFonts();
  void layout();
  void fitWindow();
  bool command(int id, int code, HWND control) override;
  void startUp();
  void closeRequested();
  void showSecondaryWindows();
  void refreshControls() override;
  void refreshCommands();
  void refreshRecentMenu();
  void refreshStatus();
  void refreshEditor();
  void endProgram();

  HINSTANCE instance_;
  BuilderModels m_;
  win32::Win32Ui& windowUi_;
  HWND toolbar_ = nullptr, status_ = nullptr, progress_ = nullptr, activity_ = nullptr, notebook_ = nullptr;
  HWND closeButton_ = nullptr, pleaseWait_ = nullptr;
  HMENU menu_ = nullptr, fileMenu_ = nullptr, toolsMenu_ = nullptr, recentMenu_ = nullptr, modeMenu_ = nullptr;
  std::array<std::unique_ptr<PageView>, 3> pages_;
  int shownPage_ = -1;
  std::vector<text> recentShown_;
  bool ended_ = false;
  bool optionsShown_ = false, filesShown_ = false, releaseShown_ = false, timerRunning_ = false;
  int dpi_ = 96;
  HFONT font_ = nullptr;
  HIMAGELIST toolbarImages_ = nullptr;
  Icons icons_;
};

}  // namespace qh::builder::ui

// The builder's main window as a model: the window's own state (title, status bar, toolbar,
// menus) and its commands, the project in the editor, one model per page of the editor and one
// for the recent list. The pages edit the project in place; their handlers live on the page
// models, and a view calls them there. A Win32 view binds the members to its controls; tests do
// the same without a window.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "builder/deploy/console_packer.h"
#include "builder/deploy/console_runner.h"
#include "builder/deploy/deploy_run.h"
#include "builder/details_model.h"
#include "builder/dialogs.h"
#include "builder/edit_file_model.h"
#include "builder/files_model.h"
#include "builder/options_model.h"
#include "builder/project_file.h"
#include "builder/recent_model.h"
#include "builder/registry_model.h"
#include "platform/control_state.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "shared/text_handler.h"

namespace qh::builder {

// The maker's web host for the help pages; a setting of the build, not of the user.
inline constexpr text_view kDefaultWebHost = u"http://www.quill-heron.com";

// Whether the project in the editor differs from its file (the window's Label7).
enum class SaveState { New, Changed, Saved };

class MainModel {
  // The project in the editor. First, so that it exists before the page models that edit it.
  Project project_;

 public:
  MainModel(Os& os, Ui& ui, TextHandler& th, OptionsModel& options, EditFileModel& editFile);
  MainModel(const MainModel&) = delete;
  MainModel& operator=(const MainModel&) = delete;

  // ==== window ====
  text Caption = text(kWindowTitle);
  text StatusText = u"Loading...";
  bool progressVisible = false;    // ProgressBar1
  int progressPosition = 0;        // 0..100
  bool activityVisible = true;     // ActivityIndicator1, runs until start-up has finished
  bool pleaseWaitVisible = true;   // the "Please Wait" notice
  bool Terminated = false;  // the program has been asked to end
  int ExitCode = 0;
  text webHost = text(kDefaultWebHost);
  std::vector<text> commandLine;  // the program's arguments, without the program itself
  int startupDelaySeconds = 1;    // the pause that lets the window paint before start-up work

  // Toolbar
  ControlState btnNew{.enabled = false}, btnOpen{.enabled = false}, btnSave{.enabled = false};
  ControlState btnDeploy{.enabled = false}, btnSettings{.enabled = false}, btnexit, btnHelp;
  // Menus
  ControlState NewProject1{u"New Project", false}, OpenProject1{u"Open Project...", false}, Recent{u"Recent", false};
  ControlState SaveProject1{u"Save Project", false}, SaveAs1{u"Save Project As...", false}, Close1{u"Close", false};
  ControlState Exit1{u"Exit"};
  ControlState DeployEXE1{u"Deploy EXE", false}, DeploymentMode1{u"Deployment Mode", false};
  ControlState modeSFX{u"Single SFX", true, true, true}, modeFiles{u"Installation files"};
  // Beside the mode: how a Single SFX package is compressed. The marks show the project's
  // Compression line.
  ControlState compressionSmall{u"Small download (solid LZMA)", true, true, true};
  ControlState compressionFast{u"Fast build (Deflate)"};
  ControlState Settings1{u"Settings...", false};
  ControlState OnLineHelp1{u"On-Line Help..."}, Knownissues1{u"Known issues..."};

  // ==== editor ====
  bool pagesVisible = false;  // TabbedNotebook1: "Setup Details", "Setup Files", "Registry Keys"
  int pageIndex = 0;
  ControlState closeButton{.visible = false};  // BitBtn19, the editor's small close button
  DetailsModel details;
  FilesModel files;
  RegistryModel registry;
  RecentModel recent;

  // ==== invisible state ====
  text projectPath;                    // Label9; empty while the project has no file
  SaveState saveState = SaveState::New;  // Label7
  text curDir;                         // the builder's own folder, with "\"

  // ==== start-up and exit ====
  void FormActivate();  // start-up work, once per program run
  void btnexitClick();  // also the window's close box
  bool startupFinished() const { return !activityVisible; }

  // ==== settings ====
  // All settings as they are in effect: the Options dialog's and this window's part.
  Settings settings() const;
  bool saveINI();  // writes them all; false (after telling the user) on failure
  // Reads the settings file. Start-up passes true: only then does a project named on the
  // command line open.
  void loadINI(bool startUp = false);
  void btnSettingsClick();

  // ==== project ====
  void btnNewClick();
  void btnOpenClick();
  bool openProject(const text& filename);
  bool btnSaveClick();  // true when the file was written
  void SaveAs1Click();
  void Close1Click();  // also the editor's small close button (BitBtn19)
  void ResetAll();
  void Edit2Change();  // any edit of the project: marks it changed and applies the checks
  bool projectOpen() const { return pagesVisible; }
  const Project& project() const { return project_; }
  void GroupChange();  // the other group pickers follow the group list

  // ==== deployment ====
  // Deploy EXE: saves an unsaved project first, runs the deployment with the status bar and the
  // progress bar, and ends with a message or the opened folder.
  void btnDeployClick();
  // How the single-file package is packed: the outside tools through the console runner unless
  // a caller (a test, a front end without a command processor) supplies another packer.
  std::function<std::unique_ptr<deploy::Packer>()> makePacker;
  deploy::DeployRequest deployRequest() const;
  void modeSFXClick();
  void modeFilesClick();
  void compressionSmallClick();
  void compressionFastClick();

  // ==== help ====
  void OnLineHelp1Click();  // also the toolbar's Help
  void Knownissues1Click();

  // ==== recent list and title ====
  // File > Recent: entry n opens the n-th project of the list.
  void recent1Click() { openRecent(1); }
  void recent2Click() { openRecent(2); }
  void recent3Click() { openRecent(3); }
  void recent4Click() { openRecent(4); }
  void recent5Click() { openRecent(5); }
  void Recent6Click() { openRecent(6); }
  void Recent7Click() { openRecent(7); }
  void Recent8Click() { openRecent(8); }
  void Recent9Click() { openRecent(9); }
  void updateTitle();

 private:
  void enableProjectCommands();
  void openRecent(int n);  // 1..9
  void carryOut(OptionsModel::Request request);
  void applySettings(const Settings& s);
  void finishLoading(bool startUp);
  bool saveQuestion();  // false when the command must not go on
  bool defaultProjectFolderExists();
  void openHelpPage(const text& query);
  void reportIoError(const text& what, const text& path, const text& reason);
  void setDeployEnabled(bool on);
  void setProjectCommandsEnabled(bool on);
  void applyChecks();  // required-field markers and the deploy rule
  void projectGone();  // the project in the editor is reset or closed
  void projectReplaced();  // the pages show the project that came in
  void chooseCompression(Compression compression);
  void showCompression();  // the menu's marks follow the project

  Os& os_;
  Ui& ui_;
  TextHandler& th_;
  OptionsModel& options_;
  EditFileModel& editFile_;
  bool startupRan_ = false;

 public:
  deploy::tDos Dos1;  // the console runner the deployment's tools run through
};

}  // namespace qh::builder

// The builder's main window as a model: the project being edited (details, groups, files,
// associations, registry values), its commands, the file browser, the recent list and the title.
// A Win32 view binds these members to its controls and calls the handlers by the controls'
// names; tests do the same without a window.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "builder/controls.h"
#include "builder/deploy/console_packer.h"
#include "builder/deploy/console_runner.h"
#include "builder/deploy/deploy_run.h"
#include "builder/edit_file_model.h"
#include "builder/entries.h"
#include "builder/options_model.h"
#include "builder/picture_info.h"
#include "builder/project_file.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "shared/text_handler.h"

namespace qh::builder {

inline constexpr text_view kAppTitle = u"Crateline Wizard";
inline constexpr text_view kWindowTitle = u"Crateline Wizard v2.00";
// The maker's web host for the help pages; a setting of the build, not of the user.
inline constexpr text_view kDefaultWebHost = u"http://www.quill-heron.com";

inline constexpr int kMaxGroups = 11;
inline constexpr int kAssociationPlaces = 28;
inline constexpr int kRecentMax = 9;
inline constexpr int kMaxIncludeFiles = 1000;

struct Preview {
  bool Loaded = false;
  int Width = 0;
  int Height = 0;
};

struct DriveItem {
  text Caption;     // "C:" and the volume label
  int ImageIndex;   // 0 fixed and others, 1 removable, 2 CD-ROM
  text Root;        // "c:\"
};

// The folder tree of one drive: the current folder and the nodes opened along it.
struct FolderTree {
  text Drive;                  // "c:\"
  text Directory;              // current folder, "c:\work\app"
  std::vector<text> Expanded;  // node texts opened from the root down ("c:\", "work", "app")
  int TopItem = 0;
};

struct FileListBox {
  text Directory;
  std::vector<text> Items;
  std::vector<bool> Selected;
};

class MainModel {
 public:
  MainModel(Os& os, Ui& ui, TextHandler& th, OptionsModel& options, EditFileModel& files);

  // ==== window ====
  text Caption = text(kWindowTitle);
  text StatusText = u"Loading...";
  bool ProgressBar1Visible = false;
  int ProgressBar1Position = 0;  // 0..100
  bool ActivityIndicator1Visible = true;
  bool PleaseWaitVisible = true;
  bool Terminated = false;  // the program has been asked to end
  int ExitCode = 0;
  text webHost = text(kDefaultWebHost);
  std::vector<text> commandLine;  // the program's arguments, without the program itself
  int startupDelaySeconds = 1;    // the pause that lets the window paint before start-up work

  // Toolbar
  Control btnNew{false}, btnOpen{false}, btnSave{false}, btnDeploy{false}, btnSettings{false}, btnexit, btnHelp;
  // Menus
  MenuItem NewProject1{u"New Project", false}, OpenProject1{u"Open Project...", false}, Recent{u"Recent", false};
  MenuItem SaveProject1{u"Save Project", false}, SaveAs1{u"Save Project As...", false}, Close1{u"Close", false};
  MenuItem Exit1{u"Exit"};
  MenuItem DeployEXE1{u"Deploy EXE", false}, DeploymentMode1{u"Deployment Mode", false};
  MenuItem modeSFX{u"Single SFX", true, true, true}, modeFiles{u"Installation files"};
  MenuItem Settings1{u"Settings...", false};
  MenuItem OnLineHelp1{u"On-Line Help..."}, Knownissues1{u"Known issues..."};
  std::array<MenuItem, kRecentMax> recentMenu;  // recent1 .. Recent9

  // ==== editor ====
  bool TabbedNotebook1Visible = false;  // "Setup Details", "Setup Files", "Registry Keys"
  int TabbedNotebook1PageIndex = 0;
  Control BitBtn19{true, false};  // the editor's small close button

  // Setup Details
  text Edit2;           // "Company/Developer:"
  text Edit3;           // "Program Name:"
  text Edit4;           // "Version:"
  text ImageEdit1;      // "Company Logo:"
  text ImageEdit2;      // "Application Icon:"
  text AgreementEdit1;  // "Agreement Text:"
  text Edit5;           // "Feedback Email or URL:"
  text pickerInitialDir;  // where the logo, icon and agreement pickers start
  bool Shape1Visible = true, Shape4Visible = true, Shape5Visible = true;  // required-field markers
  Preview logoPreview, iconPreview;
  ListBox ListBox11;  // install groups
  Control BitBtn7, BitBtn8, BitBtn9;  // "Add group...", "Edit group...", "Delete group"

  // Setup Files
  ListBox ListBox1;   // files to include
  Control BitBtn11, BitBtn4, BitBtn16{false}, BitBtn3;  // "Add file", "Edit file...", "Add file association...", "Remove file from list"
  ComboBox ComboBox2;  // " Associated Group "
  FileKind targetKind = FileKind::Copy;  // " Target Options " (RadioButton1..4)
  text Edit8;          // "Sub folder(s):"
  std::vector<DriveItem> ComboBoxEx1Items;  // drive list
  int ComboBoxEx1Index = -1;
  FolderTree DirectoryOutline1;
  FileListBox FileList1;
  ListBox ListBox4;    // associations
  text Label6 = u"0/28";  // association counter

  // Registry Keys
  ComboBox ComboBox1;  // "Root Key:"
  text Edit1;          // "Key:"
  text Edit6;          // "Name:"
  text Edit7;          // "Value:"
  RegType valueType = RegType::String;  // " Value Types " (RadioButton5..7)
  Control BitBtn1{false};  // add or store
  ListBox ListBox2;        // registry keys to include
  Control BitBtn2, BitBtn6, BitBtn12{true, false};  // "Edit Key", "Delete Key", "Cancel Edit"

  // Invisible state
  text Label9 = u"none";  // project path
  text Label7 = u"new";   // save-state marker: "new", "change" or "saved"
  text curDir;            // the builder's own folder, with "\"
  std::vector<text> ListBox3;  // recent projects, newest first
  text Label20;           // the Edit File dialog's result

  // ==== start-up and exit ====
  void FormActivate();  // start-up work, once per program run
  void btnexitClick();
  void FormClose() { btnexitClick(); }
  bool startupFinished() const { return !ActivityIndicator1Visible; }
  void enableProjectCommands();

  // ==== project ====
  void btnNewClick();
  void btnOpenClick();
  bool openProject(const text& filename);
  bool btnSaveClick();  // true when the file was written
  void SaveAs1Click();
  void Close1Click();
  void BitBtn19Click() { Close1Click(); }
  void ResetAll();
  void Edit2Change();
  bool projectOpen() const { return TabbedNotebook1Visible; }
  Project project() const;

  // ==== deployment ====
  // Deploy EXE: saves an unsaved project first, runs the deployment with the status bar and the
  // progress bar, and ends with a message or the opened folder.
  void btnDeployClick();
  void DeployEXE1Click() { btnDeployClick(); }
  // How the single-file package is packed: the outside tools through the console runner unless
  // a caller (a test, a front end without a command processor) supplies another packer.
  std::function<std::unique_ptr<deploy::Packer>()> makePacker;
  deploy::DeployRequest deployRequest() const;

  // ==== details, groups, previews, mode, help ====
  void GroupChange();
  void BitBtn7Click();  // "Add group..."
  void BitBtn8Click();  // "Edit group..."
  void BitBtn9Click();  // "Delete group"
  void SetImage(int imageNo);
  // A new logo, icon or agreement path is an edit of the project like any other.
  void ImageEdit1Change();
  void ImageEdit2Change();
  void AgreementEdit1Change();
  void ImageEdit1ButtonClick();
  void ImageEdit2ButtonClick();
  void AgreementEdit1ButtonClick();
  void modeSFXClick();
  void modeFilesClick();
  void OnLineHelp1Click();
  void btnHelpClick() { OnLineHelp1Click(); }
  void Knownissues1Click();
  void btnSettingsClick();

  // ==== registry values and associations ====
  void Edit1Change();
  void Edit6Change() { Edit1Change(); }
  void Edit7Change() { Edit2Change(); }
  void BitBtn1Click();   // add or store
  void BitBtn2Click();   // "Edit Key"
  void BitBtn12Click();  // "Cancel Edit"
  void BitBtn6Click();   // "Delete Key"
  void BitBtn16Click();  // "Add file association..."
  void BitBtn17Click();  // "Remove association"
  void updateAssocCounter();
  bool registryEditing() const { return ListBox2.Tinted; }

  // ==== recent list and title ====
  void addRecent(const text& recent);
  void removeRecent(const text& recent);
  void updateRecent();
  void openRecent(int n);  // 1..9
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

  // ==== files page ====
  void ListBox1Click();
  void ListBox1KeyDown() { ListBox1Click(); }
  void BitBtn10Click();  // "Include selected file"
  void FileList1DblClick() { BitBtn10Click(); }
  void ListBox1DragDrop() { BitBtn10Click(); }
  void ListBox4DragDrop() { BitBtn10Click(); }
  void BitBtn11Click();  // "Add file"
  void BitBtn4Click();   // "Edit file..."
  void BitBtn3Click();   // "Remove file from list"
  void fillDrives();
  void ComboBoxEx1Change(int index);
  void DirectoryOutline1Change(const text& folder);
  void ExpandDirectoryOutline();
  void fileListFollowsTree();
  void showFileListFolder(const text& folder);
  std::vector<text> subFolders(const text& folder);  // for the view's tree nodes

  FileEntry parseEntry(text_view line);  // with the disk as the judge of "," in paths

 private:
  bool saveQuestion();  // false when the command must not go on
  bool defaultProjectFolderExists();
  void treeToDefaultProjectFolder();
  void selectTreeDrive();
  void waitForEditFileDialog();
  void openHelpPage(const text& query);
  void reportIoError(const text& what, const text& path);
  void setDeployEnabled(bool on);
  void setProjectCommandsEnabled(bool on);
  void applyChecks();  // required-field markers and the deploy rule

  Os& os_;
  Ui& ui_;
  TextHandler& th_;
  OptionsModel& options_;
  EditFileModel& files_;
  bool startupRan_ = false;
  int generation_ = 0;          // counts project resets, so a wait can tell its project went away
  int registryEditIndex_ = -1;  // the registry entry being edited

 public:
  deploy::tDos Dos1;  // the console runner the deployment's tools run through
};

}  // namespace qh::builder

// The installer window as plain data: the page shown, every text, tick, enabled and visible
// state, and the handlers that change them. A Win32 view shows this state and calls the
// handlers; it refreshes its controls after each handler, inside Ui::processMessages and when
// `onRefresh` is called (the install run redraws the Install page that way without taking
// window input). Tests drive the same handlers without a window.
//
// Pages 0..8 are the install wizard, 9..12 the uninstall wizard; start-up (FormActivate) picks
// page 0 or 9. The whole install run happens inside the Next press that reaches page 7, the
// whole uninstall run inside the press that reaches page 11.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "installer/feedback.h"
#include "installer/install_folder_check.h"
#include "installer/install_log.h"
#include "installer/install_run.h"
#include "installer/product_version.h"
#include "installer/scope_decisions.h"
#include "installer/setup_config.h"
#include "installer/uninstall_run.h"
#include "platform/control_state.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "shared/text_handler.h"

namespace qh::installer {

namespace page {
constexpr int Welcome = 0, License = 1, Location = 2, Type = 3, Folder = 4, Associations = 5, Summary = 6,
              Install = 7, Finished = 8, UnWelcome = 9, UnFeedback = 10, UnInstall = 11, UnFinished = 12;
}

enum class InstallType { Custom, Minimal, Full };

struct InstallerSettings {
  // What the feedback target "me" in setup.ini stands for.
  text defaultFeedbackAddress = u"feedback@quill-heron.com";
  // The host of the maker's feedback script.
  text makerHost = u"www.quill-heron.com";
};

class InstallerWizard {
 public:
  InstallerWizard(Os& os, Ui& ui, InstallerSettings settings = {});

  // ---- handlers ----------------------------------------------------------------------------
  // First activation of the window: start-up with the program's arguments (without the program
  // path). Later activations change nothing.
  void FormActivate(const std::vector<text>& args);
  void Button1Click();               // Cancel
  void Button2Click();               // Next / Finish
  void Button3Click();               // Back
  void CheckBox1Click();             // "I agree to these terms and conditions", clicked or focused
  void RadioButton1Click();          // "Custom Installation"
  void RadioButton2Click();          // "Minimal Installation", clicked or focused
  void RadioButton3Click();          // "Full Installation", clicked or focused
  void RadioButton4Click();          // "Anyone who uses this computer (all users)", Welcome, Ask mode
  void RadioButton5Click();          // "Only for me (current user)", Welcome, Ask mode
  void Button4Click();               // "Select None"
  void Button5Click();               // "Select All"
  void DirectoryEdit1ButtonClick();  // the [..] button beside the destination folder
  // The title-bar close button (and Alt+F4, Escape): nothing while a run works; the Cancel
  // question on pages 0 to 6 (and what Cancel does on the other pages where Cancel works); the end
  // on the finish pages. True when the program ends.
  bool FormCloseQuery();

  // ---- the program ------------------------------------------------------------------------
  bool ended = false;                // the program is to end now, with `exitCode`
  int exitCode = 0;                  // an ExitCode (setup_switches.h)
  std::function<void()> onEnd;       // the view ends the process here, at once
  LogSink* log = nullptr;            // /LOG: start-up, every message and the runs' changes
  unsigned processors = 0;           // cores the install run extracts on; 0: this machine's
  text logFile;                      // where that log goes, named when it cannot be written

  // ---- the command line's choices (/D=, /TYPE=, /GROUPS=) -------------------------------------
  // Applied at the end of start-up in install mode, in place of the pages' defaults; unset
  // values keep them (the configuration's folder, Full Installation).
  struct Choices {
    std::optional<text> folder;
    std::optional<InstallType> type;
    std::vector<text> groups;        // optional group captions, any letter case
  };
  Choices choices;
  bool allowDowngrade = false;       // /ALLOWDOWNGRADE: no question, no refusal over a newer version

  // Silent (/S): start-up, then the whole install or uninstall run without pages. Nothing is
  // asked, no program is started at the end and no feedback is sent. Returns the exit code.
  // With /PASSIVE a window shows the same run on its Install (Un-Install) page, every button
  // disabled, through the refresh hook and a Ui that answers as the silent one does.
  int runUnattended(const std::vector<text>& args);

  // ---- who the installation is for (scope_decisions.h) ---------------------------------------
  ScopeSwitch scopeSwitch = ScopeSwitch::Unset;  // /ALLUSERS, /CURRENTUSER
  bool elevatedCopy = false;         // /ELEVATED: started by an all-users run without rights
  text selfPath;                     // this program, started again elevated for all users
  text commandLine;                  // as given, passed on to that elevated run
  // Around the elevated run: false before it starts (the log goes to it), true when this run
  // goes on (the prompt was declined and the user installs for himself).
  std::function<void(bool goesOn)> onHandOff;
  InstallScope scope = InstallScope::Machine;  // Machine or User, once decided
  bool askScope = false;             // Ask: the Welcome page offers both
  ScopeFolders folders;              // what the scopes choose between on this machine

  // ---- start-up state ---------------------------------------------------------------------
  SetupConfig config;
  text curDir;                       // source folder ("\" at the end in install mode)
  bool uninstallMode = false;
  bool folderCreated = false;
  text systemFolder;
  InstallRecord installRecord;       // uninstall mode: what the install left beside its entry
  std::optional<InstallationRecord> installation;  // uninstall mode: what the install placed
  text installedFolder;              // install mode: where the program is registered already
  // Install mode: what this run is over the registered installation, and that one's version
  // (its DisplayVersion, or the version its record kept; empty: older than any).
  InstallKind installKind = InstallKind::Fresh;
  text installedVersion;
  text version;                      // this setup's version, from its heading
  // Under the Location page's folder: that the program will move from where it is installed.
  text locationMoveNote() const;
  text recordPath;

  // ---- what the window shows --------------------------------------------------------------
  int pageIndex = page::Welcome;
  text heading;                      // setup heading, in the band at the top
  text Image1;                       // setup.ico beside the program, or empty: no picture
  ControlState Button1{u"Cancel"};
  ControlState Button2{u"Next"};
  ControlState Button3{u"Back", false};
  bool busy = false;                 // hourglass pointer

  // Welcome
  text welcomeLine;
  text welcomeNote;                  // over an installed version: what Setup will do to it
  // "Install for:" (Ask mode only): RadioButton4 all users, RadioButton5 the current user.
  bool scopeChoiceVisible = false;
  // License
  std::vector<text> Memo1;           // the licence text, one entry per line
  ControlState CheckBox1{u"I agree to these terms and conditions"};
  bool licenceFocus = false;         // set when the License page is entered
  // Location
  text DirectoryEdit1;               // installation folder
  text browserStart;                 // where the folder browser opens
  // Type
  InstallType installType = InstallType::Full;
  ControlState CheckBox8{.caption = u"Required components", .enabled = false, .checked = true};
  // Optional groups 1..10: CheckBox2, 3, 4, 5, 7, 11, 12, 13, 14, 15.
  std::array<ControlState, kOptionalGroups> groupBoxes;
  // Folder
  text Edit1;                        // Start menu folder name
  ControlState CheckBox9{.caption = u"Create desktop shortcut", .checked = true};
  // Associations
  text associationPrompt;
  std::array<ControlState, kAssociationBoxes> aCheck;  // aCheck1..aCheck28
  // Summary: the values beside "Installation Folder:", "Installation Type:",
  // "Start Menu folder:" and "Create Desktop shortcut:".
  text summaryFolder, summaryType, summaryStartMenu, summaryDesktop;
  // Install: Label23 (under "Current File:"), ProgressBar1 (file), ProgressBar2 (overall).
  InstallPageState installPage;
  // Finished
  text finishedBody;                 // the line at the top: complete, or failed
  text Label24;                      // warning
  ControlState CheckBox6{u"Run Application"};
  text Tasks = u"Tasks";             // run target, never shown
  // Un-Feedback
  text Memo2;                        // feedback text
  // Un-Install: Label31 (status), ImageRem1..3 (ticks beside the result rows), ProgressBar3.
  UninstallPageState uninstallPage;
  // Un-Finished
  text Label35;

  // ---- results of the install run ---------------------------------------------------------
  text errorNote;
  std::vector<ExtractionItem> extraction;
  bool installFailed = false;        // ended by a failure; Cancel then closes the window

  // ---- hooks ------------------------------------------------------------------------------
  std::function<void()> onRefresh;          // redraw the window from this state, no input
  // Sends the Un-Feedback page's text; the uninstall run calls it first. Empty: nothing is sent.
  std::function<void()> submitFeedback;

  TextHandler& textHandler() { return th_; }
  Os& os() { return os_; }
  Ui& ui() { return ui_; }
  // Shows page `index` and applies the button rules; the runs use it to move on when done.
  void setPage(int index);
  void refresh();
  InstallRequest installRequest() const;
  // Hands the installation record over to the request rather than copying it: the uninstall
  // run is its last user.
  UninstallRequest uninstallRequest();
  // What the removal sends as feedback: the target, the program name and the typed text.
  FeedbackInput feedbackInput() const;
  void launchBrowser(const text& address);
  // The installation folder as the Location page and a silent run check it (the folder text,
  // the drive, whether it can be made or written).
  Result<text> checkFolder();

 private:
  void end();
  void endWith(int code);
  void applyChoices();
  // Over an installed version: its record's choices become the pages' defaults.
  void applyRecordedChoices(const InstallationRecord& record);
  // Upgrade, repair or downgrade: said on the Welcome page and in the log; a downgrade is asked
  // (refused in a silent run) unless /ALLOWDOWNGRADE allows it.
  void settleInstallKind();
  // Checks the folder of the Location page and takes its cleaned-up form; a refusal is shown
  // (in a silent run it ends the run, as a start-up failure) and gives false.
  bool acceptFolder();
  // The first time the log is found to have lost lines: said once, in a message (the wizard).
  void reportLostLog();
  void fatal(const text& message);
  text inSource(const text& name) const;
  void prepareTypePage();
  void prepareAssociationsPage();
  void fillSummary();
  void runInstall();
  void showFailure(const InstallOutcome& outcome);
  // A file of the install run cannot be replaced: Retry (true) or Cancel, asked of the user.
  bool askRetry(const text& question);
  void runUninstall();
  bool locateInstallation();
  // Decides who the run is for (and may end it: refused, or handed to an elevated run).
  bool decideScope();
  // Starts this program again elevated; true when this run goes on for the current user.
  bool handOff();
  void applyScope(InstallScope chosen);
  // The Location page's folder for the scope: where the program is installed already, or the
  // scope's default.
  void proposeFolder();
  void runApplication();
  bool hasOptionalGroups() const { return groupBoxes[0].visible; }

  ScopedOs scoped_;  // the machine as this run's scope and architecture see it
  Os& os_;
  Ui& ui_;
  TextHandler th_;
  InstallerSettings settings_;
  bool activated_ = false;
  bool unattended_ = false;
  bool lostLogReported_ = false;
  text proposal_;  // the folder proposeFolder last proposed
  std::optional<PayloadDepth> payloadDepth_;  // read from setup.qhs at the first check
};

// The short (8.3) form Windows gives a long screensaver file name: the folder, the first six
// characters of the name, "~1" and the extension. A name that already fits stays as it is.
text screensaverShortPath(const text& path);

}  // namespace qh::installer

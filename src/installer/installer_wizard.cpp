/*
 * Drives setup's wizard from start to end, for both installing and, after an "/uninstall"
 * argument, removing the program. FormActivate reads setup.ini and the command line, settles the
 * scope (user or machine, handing off to an elevated copy when needed) and finds any earlier
 * installation. From then on the button handlers move pageIndex through setPage, skipping pages
 * the configuration leaves empty, and reaching the Install or UnInstall page starts InstallRun or
 * UninstallRun. Their outcome becomes the Finished page's warning text and exitCode. runUnattended
 * takes the same steps with no pages, and ended or exitCode stop every later step once any of them
 * has ended the run.
 */
#include "installer/installer_wizard.h"

#include "installer/setup_switches.h"
#include "installer/wizard_texts.h"
#include "shared/bsource.h"
#include "shared/web_browser.h"
#include "shared/text_fields.h"
#include "shared/text_file.h"

namespace qh::installer {
namespace {

// Captions of the message boxes; each box's text is built where it is shown.
constexpr char16_t kErrorCaption[] = u"Error";
constexpr char16_t kConfirmCaption[] = u"Confirm";
constexpr char16_t kWarningCaption[] = u"Warning";

// Starts with one empty line, so an empty text gives one empty line and a trailing line feed gives
// a last empty line; carriage returns are kept in the lines. Example: "a\nb" gives {"a", "b"}.
std::vector<text> splitAtLineFeeds(text_view all) {
  std::vector<text> lines(1);
  for (char16_t c : all) {
    if (c == u'\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}


}  // namespace

// Makes a short name for a screen saver path whose file name does not fit eight characters, no
// blank or dot, and an extension of at most three. fileName is the path's field indexed by its
// count of backslashes. Example: "C:\Windows\Fireworks.scr" has base "Fireworks" (nine
// characters), so it becomes the folder part plus "Firewo" plus "~1" plus the last four characters
// ".scr": "C:\Windows\Firewo~1.scr".
text screensaverShortPath(const text& path) {
  const text fileName = textsep(path, CountStr(path, u"\\"), u"\\", true);
  const size_t dot = fileName.rfind(u'.');
  const text base = fileName.substr(0, dot);
  const bool fits = base.size() <= 8 && base.find_first_of(u" .") == text::npos &&
                    (dot == text::npos || fileName.size() - dot - 1 <= 3);
  // Below four characters the last-four-characters step has nothing to take, so such a path is
  // returned unchanged.
  if (fits || path.size() < 4) return path;
  return path.substr(0, path.size() - fileName.size() + std::min<size_t>(6, base.size())) + u"~1" +
         path.substr(path.size() - 4);
}

// os_ and th_ are built on scoped_, whose setScope (called by applyScope) switches what they act
// on once the scope is known.
InstallerWizard::InstallerWizard(Os& os, Ui& ui, InstallerSettings settings)
    : scoped_(os), os_(scoped_), ui_(ui), th_(scoped_), settings_(std::move(settings)) {
  // The built-in licence shows unless FormActivate finds an agreement.txt beside the program.
  Memo1 = splitAtLineFeeds(texts::kBuiltInLicence);
  finishedBody = texts::kFinishedBody;
}

void InstallerWizard::refresh() {
  if (onRefresh) onRefresh();
}

void InstallerWizard::end() {
  ended = true;
  if (onEnd) onEnd();
}

void InstallerWizard::endWith(int code) {
  exitCode = code;
  end();
}

// Ends start-up with kExitStartUpFailed after logging the message; callers return at once, since
// ended is then set.
void InstallerWizard::fatal(const text& message) {
  logLine(log, u"Error", message);
  // A silent run's only reader is the log, which has it already.
  if (!unattended_) ui_.messageBox(message, kErrorCaption, MsgIcon::Error, MsgButtons::Ok);
  endWith(kExitStartUpFailed);
}

// Warns at most once per run, only with a window, and only when a log was opened and has failed.
void InstallerWizard::reportLostLog() {
  if (unattended_ || lostLogReported_ || !log || !log->failed()) return;
  lostLogReported_ = true;
  ui_.messageBox(u"The log file cannot be written, so this run will have no complete log:" + newLine(2) + logFile +
                     newLine(1) + log->failure() + newLine(2) + u"Setup goes on without it.",
                 kWarningCaption, MsgIcon::Warning, MsgButtons::Ok);
}

// Avoids a doubled backslash when curDir ends in one, as a drive root such as "C:\" does.
text InstallerWizard::inSource(const text& name) const {
  if (!curDir.empty() && curDir.back() == u'\\') return curDir + name;
  return curDir + u"\\" + name;
}

// ---- start-up ---------------------------------------------------------------------------------

void InstallerWizard::FormActivate(const std::vector<text>& args) {
  // Runs once; runUnattended calls it as well, and a run already ended does nothing more.
  if (activated_ || ended) return;
  activated_ = true;

  folderCreated = false;
  setPage(page::Welcome);
  curDir = os_.exeFolder();

  folders = scopeFolders(os_, th_);
  systemFolder = folders.system32;
  const text programFiles = folders.programFiles;
  DirectoryEdit1 = programFiles;
  browserStart = programFiles;

  if (os_.fileExists(inSource(u"setup.ico"))) Image1 = inSource(u"setup.ico");

  // Windows split the command line at blanks; joining undoes that (runs of blanks become one).
  text joined;
  for (const text& arg : args) joined += arg + u" ";
  // Only the first ten characters are compared, lower-cased, so any case of the flag starts an
  // uninstall.
  if (asciiLower(joined.substr(0, 10)) == u"/uninstall") {
    uninstallMode = true;
    setPage(page::UnWelcome);
    // The folder is everything after the flag's comma (it may hold commas of its own), less
    // the blank added after the last argument.
    const size_t comma = joined.find(u',');
    curDir = comma == text::npos ? text() : joined.substr(comma + 1, joined.size() - comma - 2);
    // A stale uninstall entry is left alone: its name cannot be told from these arguments.
    if (curDir.empty() || !os_.fileExists(inSource(u"setup.ini"))) {
      fatal(u"Error in locating Uninstall components!");
      return;
    }
    // Reached only with a non-empty curDir, which needs a comma to have been found.
    folderCreated = joined[comma - 1] == u'1';
  }

  if (os_.fileExists(inSource(u"agreement.txt"))) {
    // A readable agreement file replaces the built-in licence; an empty one still shows as one
    // empty line.
    if (Result<std::vector<text>> lines = readTextFile(os_, inSource(u"agreement.txt"), Utf8Detection::MarkOrBytes)) {
      if (lines->empty()) lines->emplace_back();
      Memo1 = std::move(*lines);
    }
  }

  if (!os_.fileExists(inSource(u"setup.ini"))) {
    fatal(u"Error in locating Setup components!");
    return;
  }
  ReadOptions options;
  options.uninstallMode = uninstallMode;
  options.programFilesFolder = programFiles;
  options.systemFolder = systemFolder;
  options.defaultFeedbackAddress = settings_.defaultFeedbackAddress;
  // readSetupIni fills config, whose values every later step reads, so nothing about the product
  // is known before this.
  if (!readSetupIni(os_, inSource(u"setup.ini"), options, config)) {
    fatal(u"Invalid configuration file!" + newLine(1) + u"Setup must close.");
    return;
  }

  // decideScope may end the run or hand it to an elevated copy; a false result means this process
  // stops here.
  if (!decideScope()) return;

  // Uninstalling removes only from a folder that a registered installation names; see
  // locateInstallation.
  if (uninstallMode && !locateInstallation()) {
    fatal(u"Error in locating Uninstall components!");
    return;
  }

  heading = config.setupHeading;
  welcomeLine = config.welcomeLine;
  associationPrompt = config.associationPrompt;
  // The folder browser opens in the user's programs folder for a user install, otherwise in the
  // 64-bit or the plain Program Files folder as config.x64 says.
  browserStart = scope == InstallScope::User ? folders.userPrograms : config.x64 ? folders.programFiles64 : programFiles;
  if (uninstallMode) DirectoryEdit1 = installFolderFor(config, scope, config.x64, folders);
  else proposeFolder();
  Edit1 = config.startMenuFolder;
  prepareTypePage();
  prepareAssociationsPage();
  // Installing again (or another version) goes where the program already is for this scope
  // (proposeFolder found it), so its files are replaced in place and one entry stays; its
  // version decides between an upgrade, a repair and a downgrade.
  if (!uninstallMode) {
    // The version of this setup is compared with the one already registered to choose the install
    // kind.
    const text entryName = uninstallEntryName(config.setupHeading, 6);
    version = entryVersion(entryName, config.progName);
    if (std::optional<RegisteredInstallation> earlier = findRegisteredInstallation(os_, config.progName, entryName)) {
      // The record from the same scope's uninstaller folder counts only when it describes the
      // folder the registration names.
      std::optional<InstallationRecord> record = readRecord(
          os_, uninstallerFolder(th_, scope == InstallScope::User) + u"\\" + recordFileName(config.progName));
      if (record && !sameFolder(record->installFolder, earlier->installFolder)) record.reset();
      // DisplayVersion comes first; without it the record's version, and without a record an empty
      // version.
      installedVersion = os_.regReadString(RegRoot::LocalMachine, text(kUninstallKey) + earlier->entryName,
                                           u"DisplayVersion")
                             .value_or(record ? record->version : text());
      installKind = installKindOf(compareVersions(version, installedVersion));
      // Recorded choices go in before applyChoices, so command-line choices win over them.
      if (record) applyRecordedChoices(*record);
    }
    applyChoices();
    // applyChoices ends the run for an unknown group name, and then no install kind is settled.
    if (!ended) settleInstallKind();
  }
  if (!ended) reportLostLog();
}

// A "Full" or unrecorded type keeps prepareTypePage's defaults. Example for "Custom": groups "101"
// with four boxes checks the first and third; any box past the string's end stays unchecked.
void InstallerWizard::applyRecordedChoices(const InstallationRecord& record) {
  if (record.setupType == u"Minimal") RadioButton2Click();
  if (record.setupType == u"Custom") {
    RadioButton1Click();
    for (size_t k = 0; k < groupBoxes.size(); ++k) groupBoxes[k].checked = k < record.groups.size() && record.groups[k] == u'1';
  }
  // Taken as recorded, even when empty; desktopLinks changes the box only when the record holds
  // it.
  Edit1 = record.startMenuFolder;
  if (record.desktopLinks) CheckBox9.checked = *record.desktopLinks;
}

// Sets welcomeNote and the log lines for the chosen install kind; only a downgrade can end the run
// here.
void InstallerWizard::settleInstallKind() {
  const text& name = config.progName;
  const text installed = name + (installedVersion.empty() ? text() : u" " + installedVersion);
  switch (installKind) {
    case InstallKind::Fresh: return;
    case InstallKind::Upgrade:
      welcomeNote = installed + u" is installed in " + installedFolder + u". Setup will upgrade it to version " +
                    version + u", keeping the choices made when it was installed.";
      // Versions that are not both dotted numbers compare as Different, which installKindOf treats
      // as an upgrade, and the log says so.
      if (compareVersions(version, installedVersion) == VersionOrder::Different)
        logLine(log, u"Note", u"the versions " + version + u" and " + installedVersion +
                                  u" are not both dotted numbers: installing as an upgrade");
      logLine(log, u"Upgrading", installed + u" to " + version);
      return;
    case InstallKind::Repair:
      welcomeNote = installed + u" is already installed in " + installedFolder +
                    u". Setup will repair it: every file of the installation is put back as it was installed.";
      logLine(log, u"Repairing", installed);
      return;
    case InstallKind::Downgrade: break;
  }
  const text newer = installed + u" is installed, which is newer than this setup's version " + version + u".";
  // With allowDowngrade set the older version is installed without asking; without it an
  // unattended run stops with kExitDowngradeRefused and a person is asked, No being the default.
  if (!allowDowngrade) {
    if (unattended_) {
      logLine(log, u"Refused", newer + u" Nothing was changed; /ALLOWDOWNGRADE installs the older version.");
      return endWith(kExitDowngradeRefused);
    }
    if (ui_.messageBox(newer + newLine(2) + u"Do you want to replace it with the older version?", kConfirmCaption,
                       MsgIcon::Confirmation, MsgButtons::YesNoDefaultNo) != MsgResult::Yes) {
      logLine(log, u"Cancelled", u"the older version was not installed over " + installed);
      return endWith(kExitCancelled);
    }
  }
  welcomeNote = u"Setup will replace " + installed + u" with the older version " + version + u".";
  logLine(log, u"Downgrading", installed + u" to " + version);
}

// Returns false when the run is over here: refused with a fatal message, or handed to an elevated
// copy.
bool InstallerWizard::decideScope() {
  const ScopeFacts facts{config.scope, config.x64, scopeSwitch, uninstallMode, unattended_,
                         os_.processKind(), os_.elevated(), os_.administrator(), elevatedCopy};
  const ScopeStart start = decideScopeStart(facts);
  if (start.action == ScopeStart::Action::Refuse) {
    fatal(start.message);
    return false;
  }
  askScope = start.scope == InstallScope::Ask;
  scopeChoiceVisible = askScope;
  // Ask mode starts at askDefault, which depends on whether the user is an administrator; the
  // Welcome page's buttons may change it.
  applyScope(askScope ? askDefault(os_.administrator()) : start.scope);
  if (start.action == ScopeStart::Action::Elevate) return handOff();
  return true;
}

void InstallerWizard::applyScope(InstallScope chosen) {
  scope = chosen;
  scoped_.setScope(chosen, config.x64);
  logLine(log, u"Scope", chosen == InstallScope::User ? u"the current user" : u"all users");
}

// Returns true only when this process should go on, at user scope after elevation was refused;
// otherwise exitCode is the elevated copy's or kExitCancelled.
bool InstallerWizard::handOff() {
  logLine(log, u"Step", u"Starting again with administrator rights: " + selfPath);
  // onHandOff is told false before the elevated copy starts and true when no elevated copy ran.
  if (onHandOff) onHandOff(false);
  const std::optional<int> code = runElevated(os_, selfPath, commandLine);
  // A code means an elevated copy ran the whole setup, so its code becomes this process's exit
  // code.
  if (code) {
    endWith(*code);
    return false;
  }
  if (onHandOff) onHandOff(true);
  logLine(log, u"Warning", u"Administrator rights were not given.");
  // Ask mode has another way: the same program for this user alone, which needs no rights.
  if (config.scope == InstallScope::Ask && !uninstallMode && !unattended_ &&
      ui_.messageBox(u"Setup did not get administrator rights, so it cannot install for all users." + newLine(2) +
                         u"Install " + config.progName + u" for you alone instead?",
                     kConfirmCaption, MsgIcon::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
    applyScope(InstallScope::User);
    proposeFolder();
    browserStart = folders.userPrograms;
    return true;
  }
  endWith(kExitCancelled);
  return false;
}

// installedFolder is cleared first so a scope without a registration shows no move note.
void InstallerWizard::proposeFolder() {
  installedFolder.clear();
  proposal_ = installFolderFor(config, scope, config.x64, folders);
  // Installing again (or a newer version) goes where the program already is for this scope, so
  // its files are replaced in place and one entry in the list of installed programs stays.
  if (std::optional<RegisteredInstallation> earlier =
          findRegisteredInstallation(os_, config.progName, uninstallEntryName(config.setupHeading, 6)))
    proposal_ = installedFolder = earlier->installFolder;
  DirectoryEdit1 = proposal_;
}

// Only in Ask mode and only when the scope actually changes; otherwise the folder field is left as
// it is.
void InstallerWizard::RadioButton4Click() {
  if (!askScope || scope == InstallScope::Machine) return;
  // The proposed folder follows the choice unless the user typed one of his own.
  const bool proposed = sameFolder(DirectoryEdit1, proposal_);
  applyScope(InstallScope::Machine);
  if (proposed) proposeFolder();
  browserStart = config.x64 ? folders.programFiles64 : folders.programFiles;
}

// The same as RadioButton4Click for the user scope, whose browser start is the user's programs
// folder.
void InstallerWizard::RadioButton5Click() {
  if (!askScope || scope == InstallScope::User) return;
  const bool proposed = sameFolder(DirectoryEdit1, proposal_);
  applyScope(InstallScope::User);
  if (proposed) proposeFolder();
  browserStart = folders.userPrograms;
}

// Only a folder that an uninstall entry registers is removed from: a command line naming any
// other folder that happens to hold a setup.ini removes nothing.
bool InstallerWizard::locateInstallation() {
  std::vector<text> extensions;
  // The association extensions are passed so the registration read can include what they were
  // associated with.
  for (const AssociationLine& line : config.associationLines) extensions.push_back(line.bareExtension());
  std::optional<InstallRecord> record =
      readInstallRecord(os_, registeredEntryName(config.setupHeading), extensions);
  // A false result makes FormActivate end the run with the locating error.
  if (!record || !sameFolder(record->installFolder, curDir)) return false;
  installRecord = std::move(*record);
  // An install or uninstall of the product killed half-way is taken back before anything else.
  const text uninstaller = uninstallerFolder(th_, scope == InstallScope::User);
  // Recovery runs before anything is removed; a journal that existed is only logged here.
  const InstallJournal::Recovery found = InstallJournal::recover(os_, uninstaller + u"\\" + journalFileName(config.progName));
  if (found.status != InstallJournal::Recovery::Status::NoJournal)
    logLine(log, u"Step", u"Put right an installation of " + config.progName + u" that did not end");
  // What the install placed, when it kept a record of this folder; the folder-created flag is
  // then the record's, never the command line's.
  recordPath = uninstaller + u"\\" + recordFileName(config.progName);
  installation = readRecord(os_, recordPath);
  // A record of another folder is dropped, so removal then goes by installRecord and the command
  // line's flag.
  if (installation && !sameFolder(installation->installFolder, curDir)) installation.reset();
  if (installation) folderCreated = installation->folderCreated;
  // The Start menu folder the user chose at install time is the one to remove.
  if (installRecord.startMenuFolder) config.startMenuFolder = *installRecord.startMenuFolder;
  return true;
}

void InstallerWizard::prepareTypePage() {
  CheckBox8 = {.caption = text(texts::kRequiredComponents), .enabled = false, .checked = true};
  // groupCaptions is indexed from 1, groupBoxes from 0; boxes past optionalGroupCount are hidden
  // but still checked.
  for (int k = 1; k <= kOptionalGroups; ++k) {
    ControlState& box = groupBoxes[k - 1];
    box.caption = config.groupCaptions[k];
    box.visible = config.optionalGroupCount >= k;
    box.checked = true;
    box.enabled = false;
  }
  installType = InstallType::Full;
}

void InstallerWizard::prepareAssociationsPage() {
  const size_t lines = config.associationLines.size();
  // With no association lines only the first box is visible; the caption stays unset for boxes
  // past the lines.
  for (size_t i = 0; i < aCheck.size(); ++i) {
    ControlState& box = aCheck[i];
    box.checked = true;
    // The first box stays visible without lines; the page is then never shown.
    box.visible = i < lines || i == 0;
    if (i < lines) box.caption = config.associationLines[i].extension;
  }
}

// ---- navigation -------------------------------------------------------------------------------

void InstallerWizard::setPage(int index) {
  // Back is enabled only from the License page through the Summary page.
  pageIndex = index;
  Button3.enabled = index >= page::License && index <= page::Summary;
  if (index == page::Install || index == page::UnInstall) Button2.enabled = false;
  if (index == page::Welcome) Button2.enabled = true;
  licenceFocus = index == page::License;
  // On the License page Next follows the agreement box, so it is disabled until the licence is
  // accepted.
  if (index == page::License) Button2.enabled = CheckBox1.checked;
  Button2.caption = index == page::Finished || index == page::UnFinished ? texts::kFinish : texts::kNext;
}

// Ignored after the end or while Next is disabled; the caption, not the page, decides whether this
// click finishes.
void InstallerWizard::Button2Click() {
  if (ended || !Button2.enabled) return;
  const bool finish = Button2.caption == texts::kFinish;
  if (finish && pageIndex == page::Finished) runApplication();
  if (uninstallMode && feedbackIsWebAddress(config.feedbackTarget)) launchBrowser(config.feedbackTarget);
  if (finish) {
    end();
    return;
  }

  reportLostLog();
  // All users, chosen on the Welcome page by someone without administrator rights yet.
  if (pageIndex == page::Welcome && askScope && scope == InstallScope::Machine && !os_.elevated() && !handOff())
    return;
  if (pageIndex == page::Location && !acceptFolder()) return;
  // Checked after acceptFolder, which may have rewritten DirectoryEdit1; answering No stays on the
  // Location page.
  if (pageIndex == page::Location && !os_.dirExists(DirectoryEdit1)) {
    const MsgResult answer = ui_.messageBox(u"This folder does not currently exist, ok to create it?", kConfirmCaption,
                                            MsgIcon::Confirmation, MsgButtons::YesNo);
    if (answer != MsgResult::Yes) return;
  }

  int next = pageIndex + 1;
  // Pages with nothing to show are skipped: the type page without optional groups, the feedback
  // page when showsFeedbackPage says no, and the associations page without lines.
  if (pageIndex == page::Location && !hasOptionalGroups()) next = page::Folder;
  else if (pageIndex == page::UnWelcome && !showsFeedbackPage(config.feedbackTarget)) next = page::UnInstall;
  else if (pageIndex == page::Folder && config.associationLines.empty()) next = page::Summary;
  setPage(next);

  // Summary fields are filled each time the page is reached, so going Back and changing a choice
  // updates them.
  if (next == page::Summary) fillSummary();
  if (next == page::UnInstall) runUninstall();
  if (next == page::Install) runInstall();
}

// Skips the same pages as Button2Click so Back returns to the page Next came from.
void InstallerWizard::Button3Click() {
  if (ended || !Button3.enabled) return;
  int previous = pageIndex - 1;
  if (pageIndex == page::Folder && !hasOptionalGroups()) previous = page::Location;
  else if (pageIndex == page::Summary && config.associationLines.empty()) previous = page::Folder;
  setPage(previous);
}

void InstallerWizard::Button1Click() {
  if (ended || !Button1.enabled) return;
  // On the pages before the run Cancel asks first and ends with kExitCancelled only on Yes.
  if (pageIndex <= page::Summary) {
    if (ui_.messageBox(u"Are you sure you wish to cancel this setup?", kConfirmCaption, MsgIcon::Confirmation,
                       MsgButtons::YesNo) == MsgResult::Yes) {
      logLine(log, u"Cancelled", u"by the user");
      endWith(kExitCancelled);
    }
    return;
  }
  // While the install run works Cancel does nothing; after a run that failed it closes.
  if (pageIndex == page::Install && !installFailed) return;
  // Only these uninstall pages mark the exit as cancelled; on the Finished pages and a failed
  // Install page Cancel ends with the exitCode already set.
  if (pageIndex == page::UnWelcome || pageIndex == page::UnFeedback) {
    logLine(log, u"Cancelled", u"by the user");
    exitCode = kExitCancelled;
  }
  end();
}

// Returns whether the window may close; false while a run is busy, and always false on the
// UnInstall page.
bool InstallerWizard::FormCloseQuery() {
  if (ended || busy) return false;
  switch (pageIndex) {
    case page::Finished:
    case page::UnFinished:
      end();
      return true;
    case page::Install:
      // A run that failed leaves the page usable: closing then does what Cancel does.
      if (installFailed) Button1Click();
      return ended;
    case page::UnInstall:
      return false;
    default:
      Button1Click();  // the Cancel question on the wizard's pages, at once where Cancel ends at once
      return ended;
  }
}

void InstallerWizard::CheckBox1Click() {
  // Ticking the agreement elsewhere leaves Next alone, and setPage reapplies the box when the
  // License page comes back.
  if (pageIndex == page::License) Button2.enabled = CheckBox1.checked;
}

void InstallerWizard::RadioButton1Click() {
  // Custom enables the boxes and keeps their checks, so switching from Minimal leaves them all
  // unchecked.
  installType = InstallType::Custom;
  for (ControlState& box : groupBoxes) box.enabled = true;
}

void InstallerWizard::RadioButton2Click() {
  installType = InstallType::Minimal;
  for (ControlState& box : groupBoxes) box.checked = false, box.enabled = false;
}

void InstallerWizard::RadioButton3Click() {
  installType = InstallType::Full;
  for (ControlState& box : groupBoxes) box.checked = true, box.enabled = false;
}

void InstallerWizard::Button4Click() {
  for (ControlState& box : aCheck) box.checked = false;
}

void InstallerWizard::Button5Click() {
  for (ControlState& box : aCheck) box.checked = true;
}

void InstallerWizard::DirectoryEdit1ButtonClick() {
  if (std::optional<text> chosen = ui_.folderDialog(texts::kDestination, browserStart)) DirectoryEdit1 = *chosen;
}

// payloadDepth reads setup.qhs once and keeps the value for later checks.
Result<text> InstallerWizard::checkFolder() {
  if (!payloadDepth_) payloadDepth_ = payloadDepth(os_, inSource(u"setup.qhs"), config);
  FolderRules rules;
  rules.windowsFolder = th_.GetWinFolder(u"windows");
  rules.allowRootFolder = config.allowRootFolder;
  rules.depth = *payloadDepth_;
  return checkInstallFolder(os_, DirectoryEdit1, rules);
}

text InstallerWizard::locationMoveNote() const {
  // Empty unless an earlier installation was found in another folder than the one chosen.
  if (installedFolder.empty() || sameFolder(installedFolder, DirectoryEdit1)) return text();
  return config.progName + u" is installed in " + installedFolder + u". It will be moved to this folder.";
}

// On success DirectoryEdit1 takes the form checkInstallFolder returned; a refusal ends an
// unattended run and only warns a person.
bool InstallerWizard::acceptFolder() {
  const Result<text> check = checkFolder();
  if (check) {
    DirectoryEdit1 = *check;
    return true;
  }
  if (unattended_) {
    fatal(check.error());
  } else {
    logLine(log, u"Folder refused", check.error());
    ui_.messageBox(check.error(), kErrorCaption, MsgIcon::Error, MsgButtons::Ok);
  }
  return false;
}

void InstallerWizard::fillSummary() {
  summaryFolder = DirectoryEdit1;
  summaryType = installType == InstallType::Full      ? texts::kFullInstallation
                : installType == InstallType::Custom  ? texts::kCustomInstallation
                                                      : texts::kMinimalInstallation;
  summaryStartMenu = Edit1;
  summaryDesktop = CheckBox9.checked ? u"Yes" : u"No";
}

// ---- the install run --------------------------------------------------------------------------

bool InstallerWizard::askRetry(const text& question) {
  // Retry is true, Cancel false; InstallRun calls this when a step fails.
  return ui_.messageBox(question, kErrorCaption, MsgIcon::Warning, MsgButtons::RetryCancel) == MsgResult::Retry;
}

InstallRequest InstallerWizard::installRequest() const {
  InstallRequest r;
  r.installFolder = DirectoryEdit1;
  r.sourceFolder = curDir;
  r.groupFiles = config.groupFiles;
  // All kOptionalGroups boxes are passed, hidden ones too.
  for (int k = 0; k < kOptionalGroups; ++k) r.groupChosen[k] = groupBoxes[k].checked;
  r.startMenuFolder = Edit1;
  r.setupType = installType == InstallType::Full ? u"Full" : installType == InstallType::Minimal ? u"Minimal" : u"Custom";
  r.desktopShortcut = CheckBox9.checked;
  r.version = version;
  r.progName = config.progName;
  r.setupHeading = config.setupHeading;
  r.publisher = config.publisher;
  std::vector<RegistryLine> skipped;
  // A user-scope install drops lines that write to HKEY_LOCAL_MACHINE; each dropped line is
  // logged.
  r.registryLines = linesForScope(config.registryLines, scope, &skipped);
  for (const RegistryLine& line : skipped)
    logLine(log, u"Skipped", line.key + u"\\" + line.name + u": a current-user installation writes no HKEY_LOCAL_MACHINE value");
  r.associationLines = config.associationLines;
  // A hidden box counts as not chosen even when checked.
  for (int i = 0; i < kAssociationBoxes; ++i) r.associationChosen[i] = aCheck[i].checked && aCheck[i].visible;
  r.log = log;
  r.perUser = scope == InstallScope::User;
  r.processors = processors;
  return r;
}

void InstallerWizard::runInstall() {
  logLine(log, u"Installing", config.progName + u" into " + summaryFolder + u" (" + summaryType + u")");
  for (int k = 0; k < config.optionalGroupCount && k < kOptionalGroups; ++k)
    if (groupBoxes[size_t(k)].checked) logLine(log, u"Group", groupBoxes[size_t(k)].caption);
  logLine(log, u"Start menu folder", summaryStartMenu);
  busy = true;
  ui_.setBusy(true);
  // Cleared before the run so a run that fails before creating the folder reports it as not
  // created.
  folderCreated = false;
  refresh();

  const InstallRequest request = installRequest();
  // The window is handed its messages at every refresh (at most every 50 ms and at each file),
  // so it paints, moves and never shows as not responding; while the run works, Cancel, Next and
  // closing the window do nothing.
  InstallRun run(os_, th_, request, installPage, [this] {
    refresh();
    ui_.processMessages();
  });
  run.askRetry = [this](const text& question) { return askRetry(question); };
  InstallOutcome outcome = run.run();
  folderCreated = outcome.folderCreated;
  errorNote = outcome.errorNote;
  extraction = std::move(outcome.extraction);
  Tasks = outcome.runTarget;

  // A failed run goes to showFailure and skips the success warnings and exit code below.
  if (outcome.failed) {
    showFailure(outcome);
    return;
  }

  ui_.processMessages();
  // The pause lets a person see the full bar; nobody watches an unattended run.
  if (!unattended_) th_.pause(1);
  busy = false;
  ui_.setBusy(false);
  Button2.enabled = true;
  Button1.enabled = false;
  // The run-program box is hidden when the run target is "Tasks" or names one particular
  // executable.
  CheckBox6.visible = !(Tasks == u"Tasks" || CountStr(Tasks, u"packsmith.exe") > 0);
  setPage(pageIndex + 1);

  const text warning = u"WARNING:" + newLine(2);
  Label24 = errorNote.empty() ? text() : warning + u"Setup reported an error whilst writing: " + errorNote + u".";
  // An empty extraction list replaces any write error as the warning, since nothing was installed.
  if (extraction.empty()) Label24 = warning + u"Setup reported an error: No files found for extraction.";
  // Any warning turns the exit code into kExitDoneWithWarnings.
  exitCode = Label24.empty() ? kExitDone : kExitDoneWithWarnings;
  logLine(log, Label24.empty() ? u"Done" : u"Done with a warning", Label24.empty() ? config.progName : Label24);
  refresh();
  reportLostLog();
}

// A run that failed has taken back what it did (or says what it could not): the Finished page
// says so, never that the installation is complete.
void InstallerWizard::showFailure(const InstallOutcome& outcome) {
  installFailed = true;
  exitCode = kExitRunFailed;
  busy = false;
  ui_.setBusy(false);
  Button2.enabled = true;
  Button1.enabled = false;
  CheckBox6.visible = false;
  // Trailing dots are removed so the message ends with exactly one; "Disk full.." becomes "Disk
  // full.".
  text why = outcome.failureMessage;
  while (!why.empty() && why.back() == u'.') why.pop_back();
  const bool wholly = outcome.notUndone.empty();
  text message = (wholly ? u"The installation failed, and the changes it made were undone."
                         : u"The installation failed, and not all of the changes it made could be undone.") +
                 newLine(2) + why + u".";
  if (!wholly) {
    message += newLine(2) + u"These could not be restored:";
    for (const text& place : outcome.notUndone) message += newLine(1) + place;
  }
  refresh();
  ui_.messageBox(message, kErrorCaption, MsgIcon::Error, MsgButtons::Ok);
  // The next page is Finished, whose body and warning say what failed and what could not be
  // restored.
  setPage(pageIndex + 1);
  finishedBody = wholly ? texts::kFailedBody : texts::kFailedNotUndoneBody;
  Label24 = u"WARNING:" + newLine(2) +
            (wholly ? u"The installation failed and its changes were undone: "
                    : u"The installation failed, and not all of its changes could be undone: ") +
            why + u".";
  if (!wholly) {
    Label24 += newLine(2) + u"These could not be restored:";
    for (const text& place : outcome.notUndone) Label24 += newLine(1) + place;
  }
  refresh();
  reportLostLog();
}

// ---- the uninstall run ------------------------------------------------------------------------

UninstallRequest InstallerWizard::uninstallRequest() {
  UninstallRequest r;
  r.installFolder = curDir;
  r.folderCreated = folderCreated;
  r.groupFiles = config.groupFiles;
  r.registryLines = linesForScope(config.registryLines, scope);
  r.associationLines = config.associationLines;
  r.progName = config.progName;
  r.setupHeading = config.setupHeading;
  r.startMenuFolder = Edit1;
  r.record = installRecord;
  // The record is moved out and reset, so a second call would pass none.
  r.installation = std::move(installation);
  installation.reset();
  r.recordPath = recordPath;
  r.log = log;
  // The feedback goes to the maker's script first, unless a caller (a test) sends it itself.
  r.submitFeedback = submitFeedback ? submitFeedback : [this] {
    bSource source(os_);
    qh::installer::submitFeedback(source, feedbackInput());
  };
  return r;
}

void InstallerWizard::runUninstall() {
  busy = true;
  ui_.setBusy(true);
  Button1.enabled = false;
  refresh();

  const UninstallRequest request = uninstallRequest();
  UninstallRun run(os_, th_, request, uninstallPage, [this] {
    refresh();
    ui_.processMessages();
  });
  const UninstallOutcome outcome = run.run();
  errorNote = outcome.errorNote;

  busy = false;
  ui_.setBusy(false);
  Button2.enabled = true;
  Button1.enabled = false;
  setPage(pageIndex + 1);
  Label35 = errorNote.empty() ? text()
                              : u"WARNING:" + newLine(2) + u"Setup reported an error whilst removing: " + errorNote + u".";
  // Kept files get their own list under the warning; an empty errorNote still needs the "WARNING:"
  // heading.
  if (!outcome.kept.empty()) {
    Label35 += (Label35.empty() ? u"WARNING:" : text()) + newLine(2) +
               u"These files were changed after the installation and were kept:";
    for (const text& file : outcome.kept) Label35 += newLine(1) + file;
  }
  exitCode = Label35.empty() ? kExitDone : kExitDoneWithWarnings;
  logLine(log, Label35.empty() ? u"Done" : u"Done with a warning", Label35.empty() ? config.progName : Label35);
  refresh();
  reportLostLog();
}

// ---- unattended runs ----------------------------------------------------------------------------

// The command line's choices in place of the pages' defaults; a group name the setup does not
// have ends the program before anything is installed.
void InstallerWizard::applyChoices() {
  if (choices.folder) DirectoryEdit1 = *choices.folder;
  // No type given means Full, but only an explicit type overrides a type the record set.
  const InstallType type = choices.type.value_or(InstallType::Full);
  if (type == InstallType::Custom) {
    RadioButton1Click();
    // A custom type starts from no groups; each name checks matching groups, compared without
    // case, within the optional groups shown.
    for (ControlState& box : groupBoxes) box.checked = false;
    for (const text& name : choices.groups) {
      bool found = false;
      for (int k = 0; k < config.optionalGroupCount && k < kOptionalGroups; ++k)
        if (equalsNoCase(groupBoxes[size_t(k)].caption, name)) groupBoxes[size_t(k)].checked = found = true;
      if (!found) return fatal(u"Unknown group: " + name);
    }
  } else if (type == InstallType::Minimal) {
    RadioButton2Click();
  } else if (choices.type) {
    RadioButton3Click();  // over a recorded choice of another type
  }
}

// Returns the exit code; each step that ends the run leaves its code in exitCode.
int InstallerWizard::runUnattended(const std::vector<text>& args) {
  unattended_ = true;
  // Nobody is asked anything, so there is nothing to cancel where a window shows the run.
  Button1.enabled = false;
  FormActivate(args);
  if (ended) return exitCode;

  if (uninstallMode) {
    logLine(log, u"Removing", config.progName + u" from " + curDir);
    // Nobody typed feedback, and a silent removal sends nothing anywhere.
    submitFeedback = [] {};
    setPage(page::UnInstall);
    runUninstall();
    return exitCode;
  }

  // The folder is checked as the Location page checks it; a refusal ends the run before
  // anything is written.
  if (!acceptFolder()) return exitCode;
  if (const text note = locationMoveNote(); !note.empty()) logLine(log, u"Moving", note);
  fillSummary();
  setPage(page::Install);
  runInstall();
  return exitCode;
}

// ---- Finish and the browser -------------------------------------------------------------------

void InstallerWizard::runApplication() {
  // Starts the program only when the box is both shown and ticked, so a failed run, which hides
  // it, starts nothing.
  if (!CheckBox6.checked || !CheckBox6.visible) return;
  const text& path = Tasks;
  ShellRequest request;
  request.verb = u"open";
  request.show = 1;
  // A ".scr" target, in any case, is made the current user's screen saver under its short path,
  // and the display settings page opens.
  if (asciiLower(path.size() >= 3 ? path.substr(path.size() - 3) : path) == u"scr") {
    // Failures here are of no consequence: the settings page opens anyway.
    (void)os_.regWriteString(RegRoot::CurrentUser, u"Control Panel\\Desktop", u"SCRNSAVE.EXE",
                             screensaverShortPath(systemPathAsWindowsSeesIt(path)));
    request.file = u"rundll32.exe";
    request.parameters = u"shell32.dll,Control_RunDLL Desk.cpl,@0,1";
    request.directory = systemFolder;
  } else {
    request.file = path;
    // The directory is the path's backslash fields before the last, the folder holding the
    // program.
    request.directory = textsep2(path, 0, CountStr(path, u"\\"), u"\\");
  }
  (void)os_.shellExecute(request);  // installed already: a program that does not start is no failure of setup
}

// The maker's host, where the feedback goes, the product's name and the text typed into Memo2.
FeedbackInput InstallerWizard::feedbackInput() const {
  return {settings_.makerHost, config.feedbackTarget, config.progName, Memo2};
}

// When no browser opens, the fallback message asks the user to visit the maker's host by hand.
void InstallerWizard::launchBrowser(const text& address) {
  openInBrowser(os_, ui_, address, kWarningCaption, u"Please visit " + settings_.makerHost + u" from your default web browser.");
}

}  // namespace qh::installer

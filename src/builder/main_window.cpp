// The window as a whole: start-up, the settings, the install groups, the deployment mode and the
// help pages.
#include "builder/main_model.h"
#include "shared/text_fields.h"

namespace qh::builder {

// Activation comes again after every dialog or message box closes; the start-up work must run
// only the first time, or it would reread the settings and reopen the command-line project.
void MainModel::FormActivate() {
  if (startupRan_) return;
  startupRan_ = true;
  th_.pause(startupDelaySeconds);
  curDir = os_.exeFolder();
  files.fillDrives();
  loadINI(/*startUp=*/true);
  StatusText = u"Welcome";
}

void MainModel::enableProjectCommands() {
  btnNew.enabled = true;
  btnOpen.enabled = true;
  btnSettings.enabled = true;
  NewProject1.enabled = true;
  OpenProject1.enabled = true;
  Recent.enabled = true;
  Settings1.enabled = true;
}

// ---- settings ----

Settings MainModel::settings() const {
  Settings s = options_.settings;
  s.modeSFX = modeSFX.checked;
  s.recent = recent.paths;
  return s;
}

// What the settings file says about this window: the deployment mode, the recent list, and
// perhaps a folder for the browser's file list.
void MainModel::applySettings(const Settings& s) {
  if (s.modeSFX)
    modeSFXClick();
  else
    modeFilesClick();
  recent.paths = s.recent;
  if (s.setupFiles && os_.dirExists(*s.setupFiles)) files.showFileListFolder(*s.setupFiles);
}

bool MainModel::saveINI() {
  const bool written = options_.writeINI(settings());
  // Settings is disabled while OK writes; it must come back even when the write failed.
  btnSettings.enabled = Settings1.enabled = true;
  return written;
}

void MainModel::loadINI(bool startUp) {
  if (options_.Visible) return;
  Settings s = settings();
  switch (options_.readINI(s)) {
    case SettingsRead::Missing:
      saveINI();  // the first run: the defaults become the file
      break;
    case SettingsRead::Unreadable:
      break;
    case SettingsRead::Read:
    case SettingsRead::Reset:
      applySettings(s);
      recent.updateRecent();  // shows the list and writes the file back
      break;
    case SettingsRead::ResetFailed:
      applySettings(s);
      break;
  }
  finishLoading(startUp);
}

void MainModel::finishLoading(bool startUp) {
  pleaseWaitVisible = false;
  if (startUp) {
    // A path with blanks may come unquoted, split over several arguments.
    text project;
    for (const text& arg : commandLine) project += (project.empty() ? text() : text(u" ")) + arg;
    if (!project.empty()) openProject(project);
  }
  ui_.processMessages();
  activityVisible = false;
  enableProjectCommands();
}

void MainModel::carryOut(OptionsModel::Request request) {
  switch (request) {
    case OptionsModel::Request::Save:
      btnSettings.enabled = Settings1.enabled = false;
      saveINI();
      return;
    case OptionsModel::Request::Reload:
      btnSettings.enabled = Settings1.enabled = false;
      loadINI();
      return;
    case OptionsModel::Request::ClearRecent:
      if (recent.paths.empty()) return;
      recent.clear();
      ui_.messageBox(u"Recent items cleared", text(kAppTitle), MsgIcon::Information, MsgButtons::Ok);
      return;
  }
}

void MainModel::btnSettingsClick() { options_.Show(); }

// ---- install groups ----

void MainModel::GroupChange() {
  files.groupPicker.SetItemsSelectFirst(details.groups.Items);
  editFile_.group.SetItemsSelectFirst(details.groups.Items);
}

// ---- deployment mode ----

void MainModel::modeSFXClick() {
  modeSFX.checked = true;
  modeFiles.checked = false;
}

void MainModel::modeFilesClick() {
  modeSFX.checked = false;
  modeFiles.checked = true;
}

// The compression belongs to the project, so choosing it is an edit of the project.
void MainModel::compressionSmallClick() { chooseCompression(Compression::Small); }
void MainModel::compressionFastClick() { chooseCompression(Compression::Fast); }

void MainModel::chooseCompression(Compression compression) {
  if (project_.compression == compression) return;
  project_.compression = compression;
  showCompression();
  Edit2Change();
}

void MainModel::showCompression() {
  compressionSmall.checked = project_.compression == Compression::Small;
  compressionFast.checked = project_.compression == Compression::Fast;
}

// ---- help pages ----

void MainModel::openHelpPage(const text& query) {
  auto command = os_.regReadString(RegRoot::ClassesRoot, u"htmlfile\\shell\\open\\command", text());
  bool started = false;
  if (command && !command->empty()) {
    // The command reads "C:\...\browser.exe" -args "%1": the program is the first quoted text.
    ShellRequest request;
    request.verb = u"open";
    request.file = textsep(*command, 1, u"\"", true);
    request.parameters = webHost + u"/cgi-bin/default.pl?" + query;
    started = os_.shellExecute(request).ok();
  }
  if (!started)
    ui_.messageBox(u"Unable to start web browser!", text(kAppTitle), MsgIcon::Warning, MsgButtons::Ok);
}

void MainModel::OnLineHelp1Click() { openHelpPage(u"11,how2-useBramble"); }
void MainModel::Knownissues1Click() { openHelpPage(u"11,helpCurrent"); }

}  // namespace qh::builder

// The project as a whole: reset, new, open, save, close, exit and the save question.
#include <algorithm>

#include "builder/main_model.h"
#include "shared/text_file.h"

namespace qh::builder {

MainModel::MainModel(Os& os, Ui& ui, TextHandler& th, OptionsModel& options, EditFileModel& editFile)
    : details(os, ui), files(os, ui, editFile, Terminated), registry(options), recent(ui), os_(os), ui_(ui), th_(th),
      options_(options), editFile_(editFile), Dos1(os, th, [this] { ui_.processMessages(); }) {
  options_.onRequest = [this](OptionsModel::Request request) { carryOut(request); };
  details.changed = files.changed = registry.changed = [this] { Edit2Change(); };
  details.groupsChanged = [this] { GroupChange(); };
  recent.changed = [this] { saveINI(); };
  // The builder packs with the outside tools beside it, run by its one console runner.
  makePacker = [this] { return std::make_unique<deploy::ConsolePacker>(Dos1, curDir); };
}

Project MainModel::project() const {
  Project p;
  p.company = details.company;
  p.progName = details.programName;
  p.version = details.version;
  p.logo = details.logo;
  p.icon = details.icon;
  p.agreement = details.agreement;
  p.feedback = details.feedback;
  p.allowRootFolder = allowRootFolder;
  p.scope = installFor;
  p.x64 = program64;
  p.compression = compressionFast.checked ? Compression::Fast : Compression::Small;
  p.copyright = details.copyright;
  p.groups = details.groups.Items;
  p.files = files.entries.Items;
  p.associations = files.associations.Items;
  p.registry = registry.entries.Items;
  return p;
}

void MainModel::reportIoError(const text& what, const text& path) { showIoError(ui_, os_, what, path); }

bool MainModel::defaultProjectFolderExists() {
  return !options_.projectFolder.empty() && os_.dirExists(options_.projectFolder);
}

// Asked before New, Open, Close, Exit and opening a recent project. Answering Yes saves; when that
// save does not happen (its dialog cancelled, the file not writable) the command stops, so the
// changes are not lost behind the user's back.
bool MainModel::saveQuestion() {
  if (!projectOpen() || saveState == SaveState::Saved) return true;
  const MsgResult answer = ui_.messageBox(u"Would you like to save current changes first?", text(kAppTitle),
                                          MsgIcon::Confirmation, MsgButtons::YesNo);
  if (answer != MsgResult::Yes) return true;
  return btnSaveClick();
}

void MainModel::setProjectCommandsEnabled(bool on) {
  btnSave.enabled = on;
  SaveProject1.enabled = on;
  SaveAs1.enabled = on;
  Close1.enabled = on;
}

void MainModel::projectGone() { files.projectGone(); }

void MainModel::ResetAll() {
  projectGone();
  pagesVisible = false;
  pageIndex = 0;

  details.company = options_.company;
  details.feedback = options_.feedback;
  details.logo = options_.logo;
  details.SetImage(1);
  details.programName.clear();
  details.icon.clear();
  details.SetImage(2);
  details.agreement.clear();
  details.version = u"1.00";
  allowRootFolder = false;
  installFor = formats::InstallScope::Machine;
  program64 = false;
  compressionSmall.checked = true;
  compressionFast.checked = false;
  details.copyright.clear();

  details.groups.SetItems({u"Minimal"});
  files.entries.Clear();
  files.associations.Clear();
  registry.entries.Clear();
  files.updateAssocCounter();
  GroupChange();
  files.ListBox1Click();

  // An edit of a registry entry under way belongs to the project that is going away.
  registry.BitBtn12Click();

  saveState = SaveState::New;
  projectPath.clear();
  setProjectCommandsEnabled(true);

  if (defaultProjectFolderExists()) {
    files.treeToFolder(options_.projectFolder);
    details.pickerInitialDir = options_.projectFolder;
  }
  files.selectTreeDrive();
  applyChecks();
}

void MainModel::btnNewClick() {
  StatusText.clear();
  // The command is offered only once start-up has finished.
  if (!startupFinished()) return;
  if (!saveQuestion()) return;
  ResetAll();
  details.agreement = options_.agreement;
  pagesVisible = true;
  closeButton.visible = true;
  files.fileListFollowsTree();
  updateTitle();
}

void MainModel::btnOpenClick() {
  StatusText.clear();
  if (!saveQuestion()) return;
  const text initial = defaultProjectFolderExists() ? options_.projectFolder : text();
  auto chosen = ui_.openFileDialog(u"Open Project", parseFilter(kProjectFilter), initial);
  if (chosen && !chosen->empty()) openProject(*chosen);
}

bool MainModel::openProject(const text& filename) {
  std::vector<text> lines;
  if (!readTextFile(os_, filename, lines, Utf8Detection::MarkOrBytes)) {
    reportIoError(u"Cannot open file", filename);
    return false;
  }
  if (lines.empty() || !isProjectHeader(lines[0])) {
    ui_.messageBox(u"Invalid project file!", text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
    return false;
  }

  ResetAll();
  Project p = project();
  p.groups.clear();
  readProjectLines(lines, p);
  details.company = p.company;
  details.programName = p.progName;
  details.version = p.version;
  details.feedback = p.feedback;
  allowRootFolder = p.allowRootFolder;
  installFor = p.scope;
  program64 = p.x64;
  compressionSmall.checked = p.compression == Compression::Small;
  compressionFast.checked = p.compression == Compression::Fast;
  details.copyright = p.copyright;
  details.agreement = p.agreement;
  details.logo = p.logo;
  details.SetImage(1);
  details.icon = p.icon;
  details.SetImage(2);
  details.groups.SetItems(p.groups);
  files.entries.SetItems(p.files);
  files.associations.SetItems(p.associations);
  registry.entries.SetItems(p.registry);

  recent.addRecent(filename);
  GroupChange();
  projectPath = filename;
  pagesVisible = true;
  closeButton.visible = true;

  if (defaultProjectFolderExists()) files.treeToFolder(options_.projectFolder);
  files.selectTreeDrive();
  files.fileListFollowsTree();

  files.updateAssocCounter();
  Edit2Change();
  saveState = SaveState::Saved;
  updateTitle();
  return true;
}

bool MainModel::btnSaveClick() {
  const text initial = defaultProjectFolderExists() ? options_.projectFolder : text();
  if (projectPath.empty()) {
    auto chosen = ui_.saveFileDialog(u"Save Project", parseFilter(kProjectFilter), initial, text());
    if (!chosen || chosen->empty()) return false;
    projectPath = *chosen;
  }
  // Any three-letter extension counts as the user's choice; anything else gets ".qhp".
  if (projectPath.size() < 4 || projectPath[projectPath.size() - 4] != u'.') projectPath += u".qhp";

  if (!writeTextFile(os_, projectPath, projectFileLines(project()))) {
    reportIoError(u"Cannot create file", projectPath);
    return false;
  }
  recent.addRecent(projectPath);
  saveState = SaveState::Saved;
  StatusText = u"Saved";
  updateTitle();
  return true;
}

void MainModel::SaveAs1Click() {
  projectPath.clear();
  btnSaveClick();
}

void MainModel::Close1Click() {
  if (!saveQuestion()) return;
  projectGone();
  pagesVisible = false;
  setDeployEnabled(false);
  setProjectCommandsEnabled(false);
  closeButton.visible = false;
  projectPath.clear();
  updateTitle();
}

void MainModel::btnexitClick() {
  if (startupFinished()) saveINI();
  saveQuestion();  // leaving cannot be cancelled: a failed save still ends the program
  ui_.processMessages();
  Terminated = true;
  ExitCode = 0;
}

void MainModel::applyChecks() {
  details.updateMarkers();
  setDeployEnabled(deploy::deployRuleProblems(project()).empty());
}

void MainModel::installForChange(formats::InstallScope scope) {
  if (installFor == scope) return;
  installFor = scope;
  Edit2Change();
}

void MainModel::program64Click(bool checked) {
  if (program64 == checked) return;
  program64 = checked;
  Edit2Change();
}

void MainModel::Edit2Change() {
  saveState = SaveState::Changed;
  applyChecks();
}

void MainModel::setDeployEnabled(bool on) {
  btnDeploy.enabled = on;
  DeployEXE1.enabled = on;
  DeploymentMode1.enabled = on;
}

}  // namespace qh::builder

// The project as a whole: reset, new, open, save, close, exit and the save question.
#include <algorithm>

#include "builder/main_model.h"
#include "shared/text_file.h"

namespace qh::builder {

MainModel::MainModel(Os& os, Ui& ui, TextHandler& th, OptionsModel& options, EditFileModel& editFile)
    : details(os, ui, project_), files(os, ui, project_, editFile, Terminated), registry(project_, options), recent(ui),
      os_(os), ui_(ui), th_(th), options_(options), editFile_(editFile), Dos1(os, th, [this] { ui_.processMessages(); }) {
  options_.onRequest = [this](OptionsModel::Request request) { carryOut(request); };
  details.changed = files.changed = registry.changed = [this] { Edit2Change(); };
  details.groupsChanged = [this] { GroupChange(); };
  recent.changed = [this] { saveINI(); };
  // The builder packs with the outside tools beside it, run by its one console runner.
  makePacker = [this] { return std::make_unique<deploy::ConsolePacker>(Dos1, curDir); };
}

void MainModel::reportIoError(const text& what, const text& path, const text& reason) {
  showIoError(ui_, what, path, reason);
}

bool MainModel::defaultProjectFolderExists() {
  return !options_.settings.projects.empty() && os_.dirExists(options_.settings.projects);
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

// The pages show the project that came in whole (reset or opened): no line is selected in any
// list, the previews follow the paths, and the group pickers and the counter follow the lists.
void MainModel::projectReplaced() {
  details.groups.LinesReplaced();
  files.entries.LinesReplaced();
  files.associations.LinesReplaced();
  registry.entries.LinesReplaced();
  details.SetImage(1);
  details.SetImage(2);
  showCompression();
  files.updateAssocCounter();
  GroupChange();
}

void MainModel::ResetAll() {
  projectGone();
  pagesVisible = false;
  pageIndex = 0;

  const Settings& defaults = options_.settings;
  project_ = Project{};
  project_.company = defaults.company;
  project_.feedback = defaults.feedback;
  project_.logo = defaults.logo;
  project_.version = u"1.00";
  project_.groups = {u"Minimal"};
  projectReplaced();
  files.ListBox1Click();

  // An edit of a registry entry under way belongs to the project that is going away.
  registry.BitBtn12Click();

  saveState = SaveState::New;
  projectPath.clear();
  setProjectCommandsEnabled(true);

  if (defaultProjectFolderExists()) {
    files.treeToFolder(defaults.projects);
    details.pickerInitialDir = defaults.projects;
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
  project_.agreement = options_.settings.agreement;
  pagesVisible = true;
  closeButton.visible = true;
  files.fileListFollowsTree();
  updateTitle();
}

void MainModel::btnOpenClick() {
  StatusText.clear();
  if (!saveQuestion()) return;
  const text initial = defaultProjectFolderExists() ? options_.settings.projects : text();
  auto chosen = ui_.openFileDialog(u"Open Project", parseFilter(kProjectFilter), initial);
  if (chosen && !chosen->empty()) openProject(*chosen);
}

bool MainModel::openProject(const text& filename) {
  const Result<std::vector<text>> read = readTextFile(os_, filename, Utf8Detection::MarkOrBytes);
  if (!read) {
    reportIoError(u"Cannot open file", filename, read.error());
    return false;
  }
  const std::vector<text>& lines = *read;
  if (lines.empty() || !isProjectHeader(lines[0])) {
    ui_.messageBox(u"Invalid project file!", text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
    return false;
  }

  ResetAll();
  project_.groups.clear();  // only the file's groups remain
  readProjectLines(lines, project_);
  projectReplaced();

  recent.addRecent(filename);
  projectPath = filename;
  pagesVisible = true;
  closeButton.visible = true;

  if (defaultProjectFolderExists()) files.treeToFolder(options_.settings.projects);
  files.selectTreeDrive();
  files.fileListFollowsTree();

  Edit2Change();
  saveState = SaveState::Saved;
  updateTitle();
  return true;
}

bool MainModel::btnSaveClick() {
  const text initial = defaultProjectFolderExists() ? options_.settings.projects : text();
  if (projectPath.empty()) {
    auto chosen = ui_.saveFileDialog(u"Save Project", parseFilter(kProjectFilter), initial, text());
    if (!chosen || chosen->empty()) return false;
    projectPath = *chosen;
  }
  // Any three-letter extension counts as the user's choice; anything else gets ".qhp".
  if (projectPath.size() < 4 || projectPath[projectPath.size() - 4] != u'.') projectPath += u".qhp";

  if (Result<> written = writeTextFile(os_, projectPath, projectFileLines(project_)); !written) {
    reportIoError(u"Cannot create file", projectPath, written.error());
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
  setDeployEnabled(deploy::deployRuleProblems(project_).empty());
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

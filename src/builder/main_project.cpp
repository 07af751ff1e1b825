// The project as a whole: reset, new, open, save, close, exit and the save question.
#include <algorithm>

#include "builder/dialogs.h"
#include "builder/main_model.h"
#include "shared/text_file.h"

namespace qh::builder {

MainModel::MainModel(Os& os, Ui& ui, TextHandler& th, OptionsModel& options, EditFileModel& files)
    : os_(os), ui_(ui), th_(th), options_(options), files_(files),
      Dos1(os, th, [this] { ui_.processMessages(); }) {
  options_.bindMain(this);
  // The builder packs with the outside tools beside it, run by its one console runner.
  makePacker = [this] { return std::make_unique<deploy::ConsolePacker>(Dos1, curDir); };
  files_.bindResult(&Label20);
  for (int i = 0; i < kRecentMax; ++i) recentMenu[i] = {u"Recent " + toText(i + 1), true, false};
  ComboBox1.Items = {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};
  ComboBox1.ItemIndex = 1;
  ComboBox1.Text = u"HKEY_LOCAL_MACHINE";
}

Project MainModel::project() const {
  Project p;
  p.company = Edit2;
  p.progName = Edit3;
  p.version = Edit4;
  p.logo = ImageEdit1;
  p.icon = ImageEdit2;
  p.agreement = AgreementEdit1;
  p.feedback = Edit5;
  p.groups = ListBox11.Items;
  p.files = ListBox1.Items;
  p.associations = ListBox4.Items;
  p.registry = ListBox2.Items;
  return p;
}

void MainModel::reportIoError(const text& what, const text& path) { showIoError(ui_, os_, what, path); }

bool MainModel::defaultProjectFolderExists() { return !options_.Edit6.empty() && os_.dirExists(options_.Edit6); }

// Asked before New, Open, Close, Exit and opening a recent project. Answering Yes saves; when that
// save does not happen (its dialog cancelled, the file not writable) the command stops, so the
// changes are not lost behind the user's back.
bool MainModel::saveQuestion() {
  if (!projectOpen() || Label7 == u"saved") return true;
  const MsgResult answer = ui_.messageBox(u"Would you like to save current changes first?", text(kAppTitle),
                                          MsgIcon::Confirmation, MsgButtons::YesNo);
  if (answer != MsgResult::Yes) return true;
  return btnSaveClick();
}

void MainModel::setProjectCommandsEnabled(bool on) {
  btnSave.Enabled = on;
  SaveProject1.Enabled = on;
  SaveAs1.Enabled = on;
  Close1.Enabled = on;
}

void MainModel::ResetAll() {
  ++generation_;
  TabbedNotebook1Visible = false;
  TabbedNotebook1PageIndex = 0;

  Edit2 = options_.Edit2;
  Edit5 = options_.Edit4;
  ImageEdit1 = options_.LogoEdit1;
  SetImage(1);
  Edit3.clear();
  ImageEdit2.clear();
  SetImage(2);
  AgreementEdit1.clear();
  Edit4 = u"1.00";

  ListBox11.SetItems({u"Minimal"});
  ListBox1.Clear();
  ListBox4.Clear();
  ListBox2.Clear();
  updateAssocCounter();
  GroupChange();
  ListBox1Click();

  // An edit of a registry entry under way belongs to the project that is going away.
  BitBtn12Click();

  Label7 = u"new";
  Label9 = u"none";
  setProjectCommandsEnabled(true);

  if (defaultProjectFolderExists()) {
    treeToDefaultProjectFolder();
    pickerInitialDir = options_.Edit6;
  }
  selectTreeDrive();
  applyChecks();
}

void MainModel::btnNewClick() {
  StatusText.clear();
  // The command is offered only once start-up has finished.
  if (!startupFinished()) return;
  if (!saveQuestion()) return;
  ResetAll();
  AgreementEdit1 = options_.Edit3;
  TabbedNotebook1Visible = true;
  BitBtn19.Visible = true;
  fileListFollowsTree();
  updateTitle();
}

void MainModel::btnOpenClick() {
  StatusText.clear();
  if (!saveQuestion()) return;
  const text initial = defaultProjectFolderExists() ? options_.Edit6 : text();
  auto chosen = ui_.openFileDialog(u"Open Project", parseFilter(kProjectFilter), initial);
  if (chosen && !chosen->empty()) openProject(*chosen);
}

bool MainModel::openProject(const text& filename) {
  std::vector<text> lines;
  if (!readTextFile(os_, filename, lines)) {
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
  Edit2 = p.company;
  Edit3 = p.progName;
  Edit4 = p.version;
  Edit5 = p.feedback;
  AgreementEdit1 = p.agreement;
  ImageEdit1 = p.logo;
  SetImage(1);
  ImageEdit2 = p.icon;
  SetImage(2);
  ListBox11.SetItems(p.groups);
  ListBox1.SetItems(p.files);
  ListBox4.SetItems(p.associations);
  ListBox2.SetItems(p.registry);

  addRecent(filename);
  GroupChange();
  Label9 = filename;
  TabbedNotebook1Visible = true;
  BitBtn19.Visible = true;

  if (defaultProjectFolderExists()) treeToDefaultProjectFolder();
  selectTreeDrive();
  fileListFollowsTree();

  updateAssocCounter();
  Edit2Change();
  Label7 = u"saved";
  updateTitle();
  return true;
}

bool MainModel::btnSaveClick() {
  const text initial = defaultProjectFolderExists() ? options_.Edit6 : text();
  if (Label9 == u"none") {
    auto chosen = ui_.saveFileDialog(u"Save Project", parseFilter(kProjectFilter), initial, text());
    if (!chosen || chosen->empty()) return false;
    Label9 = *chosen;
  }
  // Any three-letter extension counts as the user's choice; anything else gets ".qhp".
  if (Label9.size() < 4 || Label9[Label9.size() - 4] != u'.') Label9 += u".qhp";

  if (!writeTextFile(os_, Label9, projectFileLines(project()))) {
    reportIoError(u"Cannot create file", Label9);
    return false;
  }
  addRecent(Label9);
  Label7 = u"saved";
  StatusText = u"Saved";
  updateTitle();
  return true;
}

void MainModel::SaveAs1Click() {
  Label9 = u"none";
  btnSaveClick();
}

void MainModel::Close1Click() {
  if (!saveQuestion()) return;
  ++generation_;
  TabbedNotebook1Visible = false;
  setDeployEnabled(false);
  setProjectCommandsEnabled(false);
  BitBtn19.Visible = false;
  Label9 = u"none";
  updateTitle();
}

void MainModel::btnexitClick() {
  if (startupFinished()) options_.saveINI();
  saveQuestion();  // leaving cannot be cancelled: a failed save still ends the program
  ui_.processMessages();
  Terminated = true;
  ExitCode = 0;
}

void MainModel::applyChecks() {
  Shape1Visible = Edit2.size() < 4;
  Shape4Visible = Edit3.size() < 4;
  Shape5Visible = Edit4.size() < 3;
  setDeployEnabled(deploy::deployRuleProblems(project()).empty());
}

void MainModel::Edit2Change() {
  Label7 = u"change";
  applyChecks();
}

void MainModel::setDeployEnabled(bool on) {
  btnDeploy.Enabled = on;
  DeployEXE1.Enabled = on;
  DeploymentMode1.Enabled = on;
}

}  // namespace qh::builder

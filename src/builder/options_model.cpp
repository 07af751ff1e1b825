// The Options dialog and packsmith.ini.
#include "builder/options_model.h"

#include "builder/dialogs.h"
#include "builder/main_model.h"
#include "shared/text_file.h"

namespace qh::builder {

OptionsModel::OptionsModel(Os& os, Ui& ui, TextHandler& th) : os_(os), ui_(ui), th_(th) {
  ComboBox1.Items = {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};
  ComboBox1.ItemIndex = 1;
  ComboBox1.Text = u"HKEY_LOCAL_MACHINE";
}

text OptionsModel::settingsFile() const { return settingsFilePath(th_); }

Settings OptionsModel::fields() const {
  Settings s;
  s.company = Edit2;
  s.feedback = Edit4;
  s.logo = LogoEdit1;
  s.agreement = Edit3;
  s.projects = Edit6;
  s.deploySubFolder = Edit10;
  s.hive = ComboBox1.Text;
  s.key = Edit1;
  s.runBefore = Edit7;
  s.runBeforeParam = Edit8;
  s.runAfter = Edit5;
  s.runAfterParam = Edit9;
  s.openDepFolder = CheckBox2;
  s.checkUpdates = CheckBox1;
  if (main_) {
    s.modeSFX = main_->modeSFX.Checked;
    s.recent = main_->ListBox3;
  }
  return s;
}

void OptionsModel::setFields(const Settings& s) {
  Edit2 = s.company;
  Edit4 = s.feedback;
  LogoEdit1 = s.logo;
  Edit3 = s.agreement;
  Edit6 = s.projects;
  Edit10 = s.deploySubFolder;
  ComboBox1.Text = s.hive;
  ComboBox1.ItemIndex = -1;
  for (size_t i = 0; i < ComboBox1.Items.size(); ++i)
    if (ComboBox1.Items[i] == s.hive) ComboBox1.ItemIndex = int(i);
  Edit1 = s.key;
  Edit7 = s.runBefore;
  Edit8 = s.runBeforeParam;
  Edit5 = s.runAfter;
  Edit9 = s.runAfterParam;
  CheckBox2 = s.openDepFolder;
  CheckBox1 = s.checkUpdates;
  if (!main_) return;
  if (s.modeSFX)
    main_->modeSFXClick();
  else
    main_->modeFilesClick();
  main_->ListBox3 = s.recent;
  if (s.setupFiles && os_.dirExists(*s.setupFiles)) main_->showFileListFolder(*s.setupFiles);
}

bool OptionsModel::saveINI() {
  bool written = false;
  const text parent = settingsParentFolder(th_), folder = settingsFolder(th_), file = settingsFile();
  if (!os_.dirExists(parent) && !os_.createDir(parent))
    showIoError(ui_, os_, u"Cannot create folder", parent);
  else if (!os_.dirExists(folder) && !os_.createDir(folder))
    showIoError(ui_, os_, u"Cannot create folder", folder);
  else if (!writeTextFile(os_, file, settingsFileLines(fields())))
    showIoError(ui_, os_, u"Cannot create file", file);
  else
    written = true;
  // Settings is disabled while OK writes; it must come back even when the write failed.
  if (main_) main_->btnSettings.Enabled = main_->Settings1.Enabled = true;
  return written;
}

void OptionsModel::loadINI(bool startUp) {
  if (Visible) return;
  const text file = settingsFile();
  if (!os_.fileExists(file)) {
    saveINI();  // the first run: the defaults become the file
    finishLoading(startUp);
    return;
  }
  std::vector<text> lines;
  if (!readTextFile(os_, file, lines)) {
    showIoError(ui_, os_, u"Cannot open file", file);
    finishLoading(startUp);
    return;
  }
  if (lines.empty() || !isSettingsHeader(lines[0])) {
    repairSettings(file);
    finishLoading(startUp);
    return;
  }
  Settings s = fields();
  readSettingsLines(lines, s);
  setFields(s);
  if (main_) main_->updateRecent();
  finishLoading(startUp);
}

// A damaged settings file would otherwise keep the builder from finishing start-up on every run.
// The user's file is kept beside it before the defaults replace it.
void OptionsModel::repairSettings(const text& file) {
  const text backup = file + u".bak";
  if (!os_.copyFile(file, backup, false)) {
    showIoError(ui_, os_, u"Cannot create file", backup);
    setFields(Settings{});
    return;
  }
  setFields(Settings{});
  ui_.messageBox(u"The settings file was damaged and has been reset to the defaults. A copy of it was kept as "
                 u"packsmith.ini.bak.",
                 u"Crateline Wizard", MsgIcon::Warning, MsgButtons::Ok);
  if (main_) main_->updateRecent();  // shows the empty list and writes the defaults
  else saveINI();
}

void OptionsModel::finishLoading(bool startUp) {
  if (!main_) return;
  main_->PleaseWaitVisible = false;
  if (startUp) {
    // A path with blanks may come unquoted, split over several arguments.
    text project;
    for (const text& arg : main_->commandLine) project += (project.empty() ? text() : text(u" ")) + arg;
    if (!project.empty()) main_->openProject(project);
  }
  ui_.processMessages();
  main_->ActivityIndicator1Visible = false;
  main_->enableProjectCommands();
}

void OptionsModel::Show() {
  PageIndex = 0;
  Visible = true;
}

void OptionsModel::Button1Click() {
  if (main_) main_->btnSettings.Enabled = main_->Settings1.Enabled = false;
  saveINI();
  Visible = false;
}

void OptionsModel::Button2Click() {
  if (main_) main_->btnSettings.Enabled = main_->Settings1.Enabled = false;
  Visible = false;
  loadINI();
}

void OptionsModel::Button3Click() {
  if (!main_ || main_->ListBox3.empty()) return;
  main_->ListBox3.clear();
  main_->updateRecent();
  for (auto& item : main_->recentMenu) item.Visible = false;
  ui_.messageBox(u"Recent items cleared", u"Crateline Wizard", MsgIcon::Information, MsgButtons::Ok);
}

void OptionsModel::Edit2KeyPress(char16_t key) {
  if (key == u'\r') Button1Click();
}

void OptionsModel::LogoEdit1ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Company Logo", parseFilter(kLogoFilter), text())) LogoEdit1 = *chosen;
}

void OptionsModel::Edit3ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Agreement Text", parseFilter(kTextFilter), text())) Edit3 = *chosen;
}

void OptionsModel::Edit6ButtonClick() {
  if (auto chosen = ui_.folderDialog(u"Project File Folder", Edit6)) Edit6 = *chosen;
}

void OptionsModel::Edit7ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Run Before", parseFilter(kRunFilter), text())) Edit7 = *chosen;
}

void OptionsModel::Edit5ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Run After", parseFilter(kRunFilter), text())) Edit5 = *chosen;
}

}  // namespace qh::builder

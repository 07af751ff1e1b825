// The Options dialog and packsmith.ini.
#include "builder/options_model.h"

#include "builder/dialogs.h"
#include "shared/text_file.h"

namespace qh::builder {

OptionsModel::OptionsModel(Os& os, Ui& ui, TextHandler& th) : os_(os), ui_(ui), th_(th) {
  defaultRoot.Items = {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};
  defaultRoot.ItemIndex = 1;
  defaultRoot.Text = u"HKEY_LOCAL_MACHINE";
}

text OptionsModel::settingsFile() const { return settingsFilePath(th_); }

Settings OptionsModel::fields() const {
  Settings s;
  s.company = company;
  s.feedback = feedback;
  s.logo = logo;
  s.agreement = agreement;
  s.projects = projectFolder;
  s.deploySubFolder = deploySubFolder;
  s.hive = defaultRoot.Text;
  s.key = defaultKey;
  s.runBefore = runBefore;
  s.runBeforeParam = runBeforeParams;
  s.runAfter = runAfter;
  s.runAfterParam = runAfterParams;
  s.openDepFolder = openDeployFolder;
  s.checkUpdates = checkUpdates;
  return s;
}

void OptionsModel::setFields(const Settings& s) {
  company = s.company;
  feedback = s.feedback;
  logo = s.logo;
  agreement = s.agreement;
  projectFolder = s.projects;
  deploySubFolder = s.deploySubFolder;
  defaultRoot.Text = s.hive;
  defaultRoot.ItemIndex = -1;
  for (size_t i = 0; i < defaultRoot.Items.size(); ++i)
    if (defaultRoot.Items[i] == s.hive) defaultRoot.ItemIndex = int(i);
  defaultKey = s.key;
  runBefore = s.runBefore;
  runBeforeParams = s.runBeforeParam;
  runAfter = s.runAfter;
  runAfterParams = s.runAfterParam;
  openDeployFolder = s.openDepFolder;
  checkUpdates = s.checkUpdates;
}

void OptionsModel::ask(Request request) {
  if (onRequest) {
    onRequest(request);
    return;
  }
  Settings s = fields();
  switch (request) {
    case Request::Save: writeINI(s); break;
    case Request::Reload:
      if (!Visible) readINI(s);
      break;
    case Request::ClearRecent: break;
  }
}

bool OptionsModel::writeINI(const Settings& all) {
  const text parent = settingsParentFolder(th_), folder = settingsFolder(th_), file = settingsFile();
  if (!os_.dirExists(parent) && !os_.createDir(parent)) {
    showIoError(ui_, os_, u"Cannot create folder", parent);
    return false;
  }
  if (!os_.dirExists(folder) && !os_.createDir(folder)) {
    showIoError(ui_, os_, u"Cannot create folder", folder);
    return false;
  }
  if (!writeTextFile(os_, file, settingsFileLines(all))) {
    showIoError(ui_, os_, u"Cannot create file", file);
    return false;
  }
  return true;
}

SettingsRead OptionsModel::readINI(Settings& all) {
  const text file = settingsFile();
  if (!os_.fileExists(file)) return SettingsRead::Missing;
  std::vector<text> lines;
  if (!readTextFile(os_, file, lines)) {
    showIoError(ui_, os_, u"Cannot open file", file);
    return SettingsRead::Unreadable;
  }
  if (lines.empty() || !isSettingsHeader(lines[0])) return repairSettings(file, all);
  readSettingsLines(lines, all);
  setFields(all);
  return SettingsRead::Read;
}

// A damaged settings file would otherwise keep the builder from finishing start-up on every run.
// The user's file is kept beside it before the defaults replace it.
SettingsRead OptionsModel::repairSettings(const text& file, Settings& all) {
  const text backup = file + u".bak";
  all = Settings{};
  setFields(all);
  if (!os_.copyFile(file, backup, false)) {
    showIoError(ui_, os_, u"Cannot create file", backup);
    return SettingsRead::ResetFailed;
  }
  ui_.messageBox(u"The settings file was damaged and has been reset to the defaults. A copy of it was kept as "
                 u"packsmith.ini.bak.",
                 text(kAppTitle), MsgIcon::Warning, MsgButtons::Ok);
  return SettingsRead::Reset;
}

void OptionsModel::Show() {
  PageIndex = 0;
  Visible = true;
}

void OptionsModel::Button1Click() {
  ask(Request::Save);
  Visible = false;
}

void OptionsModel::Button2Click() {
  Visible = false;
  ask(Request::Reload);
}

void OptionsModel::Button3Click() { ask(Request::ClearRecent); }

void OptionsModel::Edit2KeyPress(char16_t key) {
  if (key == u'\r') Button1Click();
}

void OptionsModel::LogoEdit1ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Company Logo", parseFilter(kLogoFilter), text())) logo = *chosen;
}

void OptionsModel::Edit3ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Agreement Text", parseFilter(kTextFilter), text())) agreement = *chosen;
}

void OptionsModel::Edit6ButtonClick() {
  if (auto chosen = ui_.folderDialog(u"Project File Folder", projectFolder)) projectFolder = *chosen;
}

void OptionsModel::Edit7ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Run Before", parseFilter(kRunFilter), text())) runBefore = *chosen;
}

void OptionsModel::Edit5ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Run After", parseFilter(kRunFilter), text())) runAfter = *chosen;
}

}  // namespace qh::builder

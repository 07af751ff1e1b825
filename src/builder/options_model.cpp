// The Options dialog and packsmith.ini.
#include "builder/options_model.h"

#include "builder/dialogs.h"
#include "shared/text_file.h"

namespace qh::builder {

OptionsModel::OptionsModel(Os& os, Ui& ui, TextHandler& th) : os_(os), ui_(ui), th_(th) {}

text OptionsModel::settingsFile() const { return settingsFilePath(th_); }

int OptionsModel::rootIndex() const {
  // A linear search; a hive not found among kRegistryRoots gives -1.
  for (size_t i = 0; i < std::size(kRegistryRoots); ++i)
    if (kRegistryRoots[i] == settings.hive) return int(i);
  return -1;
}

void OptionsModel::ask(Request request) {
  // Once the main model has set onRequest, every request goes to it alone. Standing alone, Reload
  // reads into a copy only while the dialog is hidden; readINI still stores what it read into
  // settings.
  if (onRequest) {
    onRequest(request);
    return;
  }
  Settings read = settings;
  switch (request) {
    case Request::Save: writeINI(settings); break;
    case Request::Reload:
      if (!Visible) readINI(read);
      break;
    case Request::ClearRecent: break;
  }
}

bool OptionsModel::writeINI(const Settings& all) {
  const text parent = settingsParentFolder(th_), folder = settingsFolder(th_), file = settingsFile();
  // The parent folder is made first, then the folder, each only when it is missing; the first
  // failure is reported and the file is not written.
  for (const text& f : {parent, folder}) {
    if (os_.dirExists(f)) continue;
    if (Result<> made = os_.createDir(f); !made) {
      showIoError(ui_, u"Cannot create folder", f, made.error());
      return false;
    }
  }
  if (Result<> written = writeTextFile(os_, file, settingsFileLines(all)); !written) {
    showIoError(ui_, u"Cannot create file", file, written.error());
    return false;
  }
  return true;
}

SettingsRead OptionsModel::readINI(Settings& all) {
  const text file = settingsFile();
  // When the file is missing or cannot be read, neither `all` nor `settings` is touched; an empty
  // file or one without a header goes to repairSettings.
  if (!os_.fileExists(file)) return SettingsRead::Missing;
  const Result<std::vector<text>> read = readTextFile(os_, file);
  if (!read) {
    showIoError(ui_, u"Cannot open file", file, read.error());
    return SettingsRead::Unreadable;
  }
  const std::vector<text>& lines = *read;
  if (lines.empty() || !isSettingsHeader(lines[0])) return repairSettings(file, all);
  readSettingsLines(lines, all);
  settings = all;
  return SettingsRead::Read;
}

// A damaged settings file would otherwise keep the builder from finishing start-up on every run.
// The user's file is kept beside it before the defaults replace it.
SettingsRead OptionsModel::repairSettings(const text& file, Settings& all) {
  const text backup = file + u".bak";
  // The defaults take effect before the copy, so they are in force even when the backup fails and
  // ResetFailed comes back; the message is shown only after a successful copy.
  all = Settings{};
  settings = all;
  if (Result<> copied = os_.copyFile(file, backup, false); !copied) {
    showIoError(ui_, u"Cannot create file", backup, copied.error());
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
  // Saving comes before hiding, so the settings written are the ones the fields show.
  ask(Request::Save);
  Visible = false;
}

void OptionsModel::Button2Click() {
  // Hiding must come first: Reload is skipped while the dialog is visible, both here and in the
  // main model's loadINI.
  Visible = false;
  ask(Request::Reload);
}

void OptionsModel::Button3Click() { ask(Request::ClearRecent); }

void OptionsModel::Edit2KeyPress(char16_t key) {
  // Only Enter ('\r') acts; every other key is ignored here.
  if (key == u'\r') Button1Click();
}

void OptionsModel::LogoEdit1ButtonClick() {
  // A cancelled dialog leaves the setting as it was; this holds for each of the browse buttons
  // below.
  if (auto chosen = ui_.openFileDialog(u"Company Logo", parseFilter(kLogoFilter), text())) settings.logo = *chosen;
}

void OptionsModel::Edit3ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Agreement Text", parseFilter(kTextFilter), text())) settings.agreement = *chosen;
}

void OptionsModel::Edit6ButtonClick() {
  // The folder dialog starts at the project folder currently in effect.
  if (auto chosen = ui_.folderDialog(u"Project File Folder", settings.projects)) settings.projects = *chosen;
}

void OptionsModel::Edit7ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Run Before", parseFilter(kRunFilter), text())) settings.runBefore = *chosen;
}

void OptionsModel::Edit5ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Run After", parseFilter(kRunFilter), text())) settings.runAfter = *chosen;
}

}  // namespace qh::builder

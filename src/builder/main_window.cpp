// The window as a whole: start-up, the install groups, the logo and icon previews, the
// deployment mode and the help pages.
#include "builder/dialogs.h"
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
  fillDrives();
  options_.loadINI(/*startUp=*/true);
  StatusText = u"Welcome";
}

void MainModel::enableProjectCommands() {
  btnNew.Enabled = true;
  btnOpen.Enabled = true;
  btnSettings.Enabled = true;
  NewProject1.Enabled = true;
  OpenProject1.Enabled = true;
  Recent.Enabled = true;
  Settings1.Enabled = true;
}

void MainModel::btnSettingsClick() { options_.Show(); }

// ---- install groups ----

void MainModel::GroupChange() {
  ComboBox2.SetItemsSelectFirst(ListBox11.Items);
  files_.ComboBox1.SetItemsSelectFirst(ListBox11.Items);
}

void MainModel::BitBtn7Click() {
  if (ListBox11.Count() >= kMaxGroups) return;
  auto name = ui_.inputBox(u"Add Setup Group", u"Name:", text());
  if (!name) return;
  if (*name == u"Full Installation")
    ui_.messageBox(u"Full Installation is already an option available during setup!", text(kAppTitle),
                   MsgIcon::Warning, MsgButtons::Ok);
  else
    ListBox11.Add(*name);
  GroupChange();
  Edit2Change();
}

void MainModel::BitBtn8Click() {
  ListBox11.Tinted = true;
  ListBox11.Enabled = false;
  BitBtn7.Visible = BitBtn8.Visible = BitBtn9.Visible = false;
  for (int i = 0; i < ListBox11.Count(); ++i) {
    if (!ListBox11.Selected[i]) continue;
    if (auto name = ui_.inputBox(u"EDIT Setup Group", u"Name:", ListBox11.Items[i])) ListBox11.Items[i] = *name;
  }
  ListBox11.Tinted = false;
  ListBox11.Enabled = true;
  BitBtn7.Visible = BitBtn8.Visible = BitBtn9.Visible = true;
  GroupChange();
  Edit2Change();
}

void MainModel::BitBtn9Click() {
  for (int i = ListBox11.Count() - 1; i >= 0; --i)
    if (ListBox11.Selected[i]) ListBox11.Delete(i);
  GroupChange();
  Edit2Change();
}

// ---- logo and icon ----

// A path that names no file, or a file that is no picture, is emptied: the preview shows only
// what a deployment can really copy.
void MainModel::SetImage(int imageNo) {
  text& path = imageNo == 1 ? ImageEdit1 : ImageEdit2;
  Preview& preview = imageNo == 1 ? logoPreview : iconPreview;
  preview = {};
  if (path.empty()) return;
  std::string bytes;
  if (!os_.fileExists(path) || !os_.readFile(path, bytes)) {
    path.clear();
    return;
  }
  auto size = pictureSize(path, bytes);
  if (!size) {
    path.clear();
    return;
  }
  const PictureSize shown = previewSize(*size);
  preview = {true, shown.width, shown.height};
}

void MainModel::ImageEdit1Change() {
  SetImage(1);
  Edit2Change();
}

void MainModel::ImageEdit2Change() {
  SetImage(2);
  Edit2Change();
}

void MainModel::AgreementEdit1Change() { Edit2Change(); }

void MainModel::ImageEdit1ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Company Logo", parseFilter(kLogoFilter), pickerInitialDir)) {
    if (!os_.fileExists(*chosen)) return;  // the logo picker takes existing files only
    ImageEdit1 = *chosen;
    ImageEdit1Change();
  }
}

void MainModel::ImageEdit2ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Application Icon", parseFilter(kIconFilter), pickerInitialDir)) {
    ImageEdit2 = *chosen;
    ImageEdit2Change();
  }
}

void MainModel::AgreementEdit1ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Agreement Text", parseFilter(kTextFilter), pickerInitialDir)) {
    AgreementEdit1 = *chosen;
    AgreementEdit1Change();
  }
}

// ---- deployment mode ----

void MainModel::modeSFXClick() {
  modeSFX.Checked = true;
  modeFiles.Checked = false;
}

void MainModel::modeFilesClick() {
  modeSFX.Checked = false;
  modeFiles.Checked = true;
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
    started = os_.shellExecute(request).started;
  }
  if (!started)
    ui_.messageBox(u"Unable to start web browser!", text(kAppTitle), MsgIcon::Warning, MsgButtons::Ok);
}

void MainModel::OnLineHelp1Click() { openHelpPage(u"11,how2-useBramble"); }
void MainModel::Knownissues1Click() { openHelpPage(u"11,helpCurrent"); }

}  // namespace qh::builder

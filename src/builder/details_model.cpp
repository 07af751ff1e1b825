// The page "Setup Details".
#include "builder/details_model.h"

#include "builder/dialogs.h"
#include "builder/picture_info.h"
#include "formats/setup_ini.h"

namespace qh::builder {

// Returns without a prompt once the list holds kMaxGroups (11) groups, and on a cancelled prompt;
// "Full Installation" is refused because setup already offers it. The change notifications still
// fire after a refusal.
void DetailsModel::BitBtn7Click() {
  if (groups.Count() >= kMaxGroups) return;
  auto name = ui_.inputBox(u"Add Setup Group", u"Name:", text());
  if (!name) return;
  if (*name == u"Full Installation")
    ui_.messageBox(u"Full Installation is already an option available during setup!", text(kAppTitle),
                   MsgIcon::Warning, MsgButtons::Ok);
  else if (acceptableGroupName(*name))
    groups.Add(*name);
  notifyGroups();
  notifyChanged();
}

// Defers to formats::checkGroupName, the rule setup.ini itself applies, and shows that check's own
// error text to the user.
bool DetailsModel::acceptableGroupName(const text& name) {
  const Result<> named = formats::checkGroupName(name);
  if (named) return true;
  ui_.messageBox(named.error(), text(kAppTitle), MsgIcon::Warning, MsgButtons::Ok);
  return false;
}

// While each selected group is prompted in turn, the list is tinted and disabled and the group
// buttons are hidden; all are restored afterwards. A cancelled or refused name keeps the old one.
void DetailsModel::BitBtn8Click() {
  groups.tinted = true;
  groups.enabled = false;
  addGroupButton.visible = editGroupButton.visible = deleteGroupButton.visible = false;
  for (int i = 0; i < groups.Count(); ++i) {
    if (!groups.Selected[i]) continue;
    auto name = ui_.inputBox(u"EDIT Setup Group", u"Name:", groups.Items[i]);
    if (name && acceptableGroupName(*name)) groups.Items[i] = *name;
  }
  groups.tinted = false;
  groups.enabled = true;
  addGroupButton.visible = editGroupButton.visible = deleteGroupButton.visible = true;
  notifyGroups();
  notifyChanged();
}

void DetailsModel::BitBtn9Click() {
  // Deleting from the end keeps the indices of the items not yet visited from shifting when one is
  // removed.
  for (int i = groups.Count() - 1; i >= 0; --i)
    if (groups.Selected[i]) groups.Delete(i);
  notifyGroups();
  notifyChanged();
}

// A path that names no file, or a file that is no picture, is emptied: the preview shows only
// what a deployment can really copy.
void DetailsModel::SetImage(int imageNo) {
  // Any imageNo other than 1 selects the icon.
  text& path = imageNo == 1 ? project.logo : project.icon;
  Preview& preview = imageNo == 1 ? logoPreview : iconPreview;
  // The preview is reset first, so an early return leaves no stale preview of an earlier picture.
  preview = {};
  if (path.empty()) return;
  const Result<std::string> read = os_.readFile(path);  // fails for a folder or a missing file too
  if (!read) {
    path.clear();
    return;
  }
  const std::string& bytes = *read;
  // An empty size means the bytes are no picture that pictureSize recognises, so the path is
  // cleared like an unreadable one.
  auto size = pictureSize(path, bytes);
  if (!size) {
    path.clear();
    return;
  }
  const PictureSize shown = previewSize(*size);
  preview = {true, shown.width, shown.height};
}

void DetailsModel::ImageEdit1Change() {
  SetImage(1);
  notifyChanged();
}

void DetailsModel::ImageEdit2Change() {
  SetImage(2);
  notifyChanged();
}

void DetailsModel::AgreementEdit1Change() { notifyChanged(); }

void DetailsModel::ImageEdit1ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Company Logo", parseFilter(kLogoFilter), pickerInitialDir)) {
    // The icon picker has no such check; SetImage still clears a path it cannot read.
    if (!os_.fileExists(*chosen)) return;  // the logo picker takes existing files only
    project.logo = *chosen;
    ImageEdit1Change();
  }
}

void DetailsModel::ImageEdit2ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Application Icon", parseFilter(kIconFilter), pickerInitialDir)) {
    project.icon = *chosen;
    ImageEdit2Change();
  }
}

void DetailsModel::AgreementEdit1ButtonClick() {
  if (auto chosen = ui_.openFileDialog(u"Agreement Text", parseFilter(kTextFilter), pickerInitialDir)) {
    project.agreement = *chosen;
    AgreementEdit1Change();
  }
}

void DetailsModel::installForChange(formats::InstallScope scope) {
  // An unchanged value returns early, so the project is not marked edited.
  if (project.scope == scope) return;
  project.scope = scope;
  notifyChanged();
}

void DetailsModel::program64Click(bool checked) {
  // The same early return as installForChange: a click that keeps the value is no edit.
  if (project.x64 == checked) return;
  project.x64 = checked;
  notifyChanged();
}

void DetailsModel::updateMarkers() {
  // Lengths are counted in text units: "Acme" (4) and "1.0" (3) clear their markers, while "Ace"
  // and "v1" keep them shown.
  companyMarker = project.company.size() < 4;
  programNameMarker = project.progName.size() < 4;
  versionMarker = project.version.size() < 3;
}

}  // namespace qh::builder

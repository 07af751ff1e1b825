// The page "Registry Keys".
#include "builder/registry_model.h"

namespace qh::builder {

RegistryModel::RegistryModel(Project& project, const OptionsModel& options)
    : entries(project.registry), options_(options) {
  rootKey.Items.assign(std::begin(kRegistryRoots), std::end(kRegistryRoots));
  rootKey.ItemIndex = 1;
  rootKey.Text = u"HKEY_LOCAL_MACHINE";
}

// Both the key and the name need at least four characters: "Soft" and "Ver1" enable storing, "abc"
// does not.
void RegistryModel::Edit1Change() { storeButton.enabled = key.size() >= 4 && valueName.size() >= 4; }

void RegistryModel::BitBtn1Click() {
  const text entry = formatRegistryEntry(rootKey.Text, key, valueName, value, valueType);
  // The edited entry is overwritten only while editing and while its index is still inside the
  // list; otherwise the entry is appended.
  if (editing() && editIndex_ >= 0 && editIndex_ < entries.Count())
    entries.Items[editIndex_] = entry;
  else
    entries.Add(entry);
  // Resets the editor and the list's editing state before the owner hears of the change.
  BitBtn12Click();
  notifyChanged();
}

void RegistryModel::BitBtn2Click() {
  const int index = entries.ItemIndex();
  // Nothing happens without a selection.
  if (index < 0) return;
  editIndex_ = index;
  // The tint is the editing flag that editing() reads, and disabling the list keeps the selected
  // index from changing while the entry is edited.
  entries.tinted = true;
  entries.enabled = false;
  cancelEditButton.visible = true;
  editButton.visible = deleteButton.visible = false;

  const RegistryEntry e = parseRegistryEntry(entries.Items[index]);
  rootKey.Text = e.root;
  key = e.key;
  valueName = e.name;
  value = e.value;
  // An unrecognised type leaves the current value type selected.
  if (auto type = e.type()) valueType = *type;
  Edit1Change();
}

void RegistryModel::BitBtn12Click() {
  editIndex_ = -1;
  entries.tinted = false;
  entries.enabled = true;
  cancelEditButton.visible = false;
  editButton.visible = deleteButton.visible = true;
  // The editor falls back to the default hive and key from the options' settings.
  rootKey.Text = options_.settings.hive;
  key = options_.settings.key;
  valueName.clear();
  value.clear();
  Edit1Change();
}

// Deleting is an edit like any other: the save question must not let it go unsaved.
void RegistryModel::BitBtn6Click() {
  // Nothing happens without a selection.
  const int index = entries.ItemIndex();
  if (index < 0) return;
  entries.Delete(index);
  notifyChanged();
}

}  // namespace qh::builder

// The page "Registry Keys" and the association list of the page "Setup Files".
#include "builder/main_model.h"

#include "shared/safe_name.h"

namespace qh::builder {

// Adding is allowed only while the key and the name each hold at least four characters; every
// change to these fields, and each reset or start of an edit, comes back here.
void MainModel::Edit1Change() { BitBtn1.Enabled = Edit1.size() >= 4 && Edit6.size() >= 4; }

void MainModel::BitBtn1Click() {
  const text entry = formatRegistryEntry(ComboBox1.Text, Edit1, Edit6, Edit7, valueType);
  // The line under edit is replaced only while an edit is running and its index still lies inside
  // ListBox2; otherwise the new line is appended. BitBtn12Click then ends the edit and Edit2Change
  // marks the project changed.
  if (registryEditing() && registryEditIndex_ >= 0 && registryEditIndex_ < ListBox2.Count())
    ListBox2.Items[registryEditIndex_] = entry;
  else
    ListBox2.Add(entry);
  BitBtn12Click();
  Edit2Change();
}

void MainModel::BitBtn2Click() {
  const int index = ListBox2.ItemIndex();
  if (index < 0) return;
  // The list is tinted and disabled so the selection cannot move while the fields hold this line.
  // Edit and Delete are hidden until BitBtn12Click shows them again.
  registryEditIndex_ = index;
  ListBox2.Tinted = true;
  ListBox2.Enabled = false;
  BitBtn12.Visible = true;
  BitBtn2.Visible = BitBtn6.Visible = false;

  const RegistryEntry e = parseRegistryEntry(ListBox2.Items[index]);
  ComboBox1.Text = e.root;
  Edit1 = e.key;
  Edit6 = e.name;
  Edit7 = e.value;
  // A line whose type cannot be read leaves valueType as it was.
  if (auto type = e.type()) valueType = *type;
  Edit1Change();
}

void MainModel::BitBtn12Click() {
  // -1 means no edit is running, so the next BitBtn1Click appends; the hive and key go back to the
  // Options dialog's defaults.
  registryEditIndex_ = -1;
  ListBox2.Tinted = false;
  ListBox2.Enabled = true;
  BitBtn12.Visible = false;
  BitBtn2.Visible = BitBtn6.Visible = true;
  ComboBox1.Text = options_.ComboBox1.Text;
  Edit1 = options_.Edit1;
  Edit6.clear();
  Edit7.clear();
  Edit1Change();
}

// Deleting is an edit like any other: the save question must not let it go unsaved.
void MainModel::BitBtn6Click() {
  const int index = ListBox2.ItemIndex();
  if (index < 0) return;
  ListBox2.Delete(index);
  Edit2Change();
}

void MainModel::updateAssocCounter() { Label6 = toText(ListBox4.Count()) + u"/" + toText(kAssociationPlaces); }

void MainModel::BitBtn16Click() {
  // An association takes its program from exactly one selected file; a cancelled input box only
  // refreshes the counter.
  if (ListBox1.SelCount() != 1) return;
  const int file = ListBox1.ItemIndex();
  auto answer = ui_.inputBox(u"Add file association", u"File Extention:", text());
  if (!answer) {
    updateAssocCounter();
    return;
  }
  text extension = *answer;
  if (extension.empty()) return;
  // The length is checked before the dot is added: "abcde" passes and becomes ".abcde", while
  // "abcdef" is refused.
  if (extension.size() > 5) {
    ui_.messageBox(u"Invalid file extention!", text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
    return;
  }
  if (extension[0] != u'.') extension.insert(0, 1, u'.');
  if (isExecutableExtension(extension)) {
    ui_.messageBox(u"Files of the type \"" + extension +
                       u"\" start programs; associating them with a program would start it in place of all others.",
                   text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
    return;
  }

  for (const text& line : ListBox4.Items) {
    // Extensions are compared without regard to case, so ".TXT" counts as a duplicate of ".txt".
    if (equalsNoCase(parseAssocEntry(line).extension, extension)) {
      ui_.messageBox(u"File association already exists!", text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
      return;
    }
  }
  ListBox4.Add(AssocEntry{extension, parseEntry(ListBox1.Items[file]).program()}.format());
  Edit2Change();
  updateAssocCounter();
  // The warning comes only when the count first passes kAssociationPlaces, not on every later
  // addition.
  if (ListBox4.Count() == kAssociationPlaces + 1)
    ui_.messageBox(u"Setup offers the first 28 file associations only; later ones will not be offered.",
                   text(kAppTitle), MsgIcon::Warning, MsgButtons::Ok);
}

void MainModel::BitBtn17Click() {
  // Going from the end keeps the indices of the lines not yet visited valid while lines are
  // deleted; each deletion marks the project changed.
  for (int i = ListBox4.Count() - 1; i >= 0; --i) {
    if (!ListBox4.Selected[i]) continue;
    ListBox4.Delete(i);
    Edit2Change();
  }
  updateAssocCounter();
}

}  // namespace qh::builder

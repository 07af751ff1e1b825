#include "builder/edit_file_model.h"

namespace qh::builder {

bool EditFileModel::chooseFile() {
  // A title of its own: the picker must not pass for the dialog it serves.
  const text folder = FileName.empty() ? StartFolder : FileName.substr(0, FileName.rfind(u'\\') + 1);
  auto chosen = ui_.openFileDialog(u"Select File", {{u"All files (*.*)", u"*.*"}}, folder);
  if (!chosen || chosen->empty()) return false;
  FileName = *chosen;
  return true;
}

void EditFileModel::FormShow() {
  if (Visible && FileName.empty()) chooseFile();
}

void EditFileModel::BrowseClick() { chooseFile(); }

void EditFileModel::ConfirmClick() {
  if (FileName.empty() && !chooseFile()) return;
  result = formatFileEntry(group.Text, FileName, subFolder, Kind);
  Visible = false;
}

void EditFileModel::CancelClick() {
  result.clear();
  Visible = false;
}

}  // namespace qh::builder

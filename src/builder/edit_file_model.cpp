#include "builder/edit_file_model.h"

namespace qh::builder {

bool EditFileModel::chooseFile() {
  auto chosen = ui_.openFileDialog(Caption, {{u"All files (*.*)", u"*.*"}}, text());
  if (!chosen || chosen->empty()) return false;
  FileName = *chosen;
  return true;
}

void EditFileModel::Show() {
  Visible = true;
  if (FileName.empty()) chooseFile();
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

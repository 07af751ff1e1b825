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
  if (result_) *result_ = formatFileEntry(ComboBox1.Text, FileName, Edit1, Kind);
  Visible = false;
}

void EditFileModel::CancelClick() {
  if (result_) result_->clear();
  Visible = false;
}

}  // namespace qh::builder

// The page "Setup Details": the project's descriptive fields, the logo and icon with their
// previews, the agreement, and the install groups.
#pragma once

#include <functional>

#include "builder/controls.h"
#include "platform/os.h"
#include "platform/ui.h"

namespace qh::builder {

inline constexpr int kMaxGroups = 11;

struct Preview {
  bool Loaded = false;
  int Width = 0;
  int Height = 0;
};

class DetailsModel {
 public:
  DetailsModel(Os& os, Ui& ui) : os_(os), ui_(ui) {}

  text company;           // Edit2, "Company/Developer:"
  text programName;       // Edit3, "Program Name:"
  text version;           // Edit4, "Version:"
  text logo;              // ImageEdit1, "Company Logo:"
  text icon;              // ImageEdit2, "Application Icon:"
  text agreement;         // AgreementEdit1, "Agreement Text:"
  text feedback;          // Edit5, "Feedback Email or URL:"
  text copyright;         // CopyrightEdit, "Copyright:" (optional; the package's LegalCopyright)
  text pickerInitialDir;  // where the logo, icon and agreement pickers start
  // The red required-field markers (Shape1, Shape4, Shape5), shown while a field is too short.
  bool companyMarker = true, programNameMarker = true, versionMarker = true;
  Preview logoPreview, iconPreview;
  ListBox groups;  // ListBox11, the install groups
  ControlState addGroupButton, editGroupButton, deleteGroupButton;  // BitBtn7, BitBtn8, BitBtn9

  // Set by the owner: an edit of the project, and a change of the group list that the other
  // group pickers must follow.
  std::function<void()> changed;
  std::function<void()> groupsChanged;

  void BitBtn7Click();  // "Add group..."
  void BitBtn8Click();  // "Edit group..."
  void BitBtn9Click();  // "Delete group"
  void SetImage(int imageNo);  // 1 the logo, 2 the icon
  // A new logo, icon or agreement path is an edit of the project like any other.
  void ImageEdit1Change();
  void ImageEdit2Change();
  void AgreementEdit1Change();
  void ImageEdit1ButtonClick();
  void ImageEdit2ButtonClick();
  void AgreementEdit1ButtonClick();
  void updateMarkers();

 private:
  // False, after telling the user why, for a name setup.ini cannot keep as a group of its own.
  bool acceptableGroupName(const text& name);
  void notifyChanged() {
    if (changed) changed();
  }
  void notifyGroups() {
    if (groupsChanged) groupsChanged();
  }

  Os& os_;
  Ui& ui_;
};

}  // namespace qh::builder

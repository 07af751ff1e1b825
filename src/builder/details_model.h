// The page "Setup Details": the project's descriptive fields, the logo and icon with their
// previews, the agreement, and the install groups.
#pragma once

#include <functional>

#include "builder/controls.h"
#include "builder/project_file.h"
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
  DetailsModel(Os& os, Ui& ui, Project& project) : project(project), groups(project.groups), os_(os), ui_(ui) {}

  // The project in the editor, which the main window owns. This page shows and edits its details:
  //   company    Edit2, "Company/Developer:"         progName   Edit3, "Program Name:"
  //   version    Edit4, "Version:"                   copyright  CopyrightEdit, "Copyright:" (optional)
  //   logo       ImageEdit1, "Company Logo:"         icon       ImageEdit2, "Application Icon:"
  //   agreement  AgreementEdit1, "Agreement Text:"   feedback   Edit5, "Feedback Email or URL:"
  //   scope      "Install for:"                      x64        "64-bit program"
  // and its install groups.
  Project& project;
  text pickerInitialDir;  // where the logo, icon and agreement pickers start
  // The red required-field markers (Shape1, Shape4, Shape5), shown while a field is too short.
  bool companyMarker = true, programNameMarker = true, versionMarker = true;
  Preview logoPreview, iconPreview;
  ListBox groups;  // ListBox11, the install groups
  ControlState addGroupButton, editGroupButton, deleteGroupButton;  // BitBtn7, BitBtn8, BitBtn9

  // The choices of "Install for:", in the order of InstallScope, and why one is ruled out.
  static constexpr const char16_t* kInstallForChoices[] = {u"All users", u"Current user", u"Ask at install time"};
  static constexpr const char16_t kInstallForHelp[] =
      u"Current user: no administrator rights, so no HKEY_LOCAL_MACHINE values.";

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
  void installForChange(formats::InstallScope scope);  // the "Install for:" box
  void program64Click(bool checked);                   // "64-bit program"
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

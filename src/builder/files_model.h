// The page "Setup Files": the project's file list and its buttons, the Edit File dialog behind
// "Add file" and "Edit file...", the file browser, and the association list with its counter.
#pragma once

#include <functional>
#include <vector>

#include "builder/controls.h"
#include "builder/edit_file_model.h"
#include "builder/entries.h"
#include "builder/project_file.h"
#include "platform/os.h"
#include "platform/ui.h"

namespace qh::builder {

inline constexpr int kAssociationPlaces = 28;
inline constexpr int kMaxIncludeFiles = 1000;

struct DriveItem {
  text Caption;     // "C:" and the volume label
  int ImageIndex;   // 0 fixed and others, 1 removable, 2 CD-ROM
  text Root;        // "c:\"
};

// The folder tree of one drive: the current folder and the nodes opened along it.
struct FolderTree {
  text Drive;                  // "c:\"
  text Directory;              // current folder, "c:\work\app"
  std::vector<text> Expanded;  // node texts opened from the root down ("c:\", "work", "app")
  int TopItem = 0;
};

struct FileListBox {
  text Directory;
  std::vector<text> Items;
  std::vector<bool> Selected;
};

class FilesModel {
 public:
  // The lists are those of `project`, which the main window owns. `stopWaiting` ends a wait for
  // the Edit File dialog early (the program is ending).
  FilesModel(Os& os, Ui& ui, Project& project, EditFileModel& editFile, const bool& stopWaiting)
      : entries(project.files), associations(project.associations), os_(os), ui_(ui), editFile_(editFile),
        stopWaiting_(stopWaiting) {}

  // " Files to include "
  ListBox entries;  // ListBox1, file entries
  ControlState addFileButton;                      // BitBtn11 "Add file"
  ControlState editFileButton;                     // BitBtn4 "Edit file..."
  ControlState associateButton{.enabled = false};  // BitBtn16 "Add file association..."
  ControlState removeFileButton;                   // BitBtn3 "Remove file from list"
  // " Associated Group " and " Target Options ", for newly included files
  ComboBox groupPicker;                  // ComboBox2
  FileKind targetKind = FileKind::Copy;  // RadioButton1..4
  text subFolder;                        // Edit8, "Sub folder(s):"
  // The file browser
  std::vector<DriveItem> drives;  // ComboBoxEx1's items
  int driveIndex = -1;            // ComboBoxEx1's choice
  FolderTree folderTree;          // DirectoryOutline1
  FileListBox browserFiles;       // FileList1
  // " Associations "
  ListBox associations;                 // ListBox4
  text associationCounter = u"0/28";   // Label6

  // Set by the owner: an edit of the project.
  std::function<void()> changed;

  void ListBox1Click();
  void BitBtn10Click();  // "Include selected file"
  void BitBtn11Click();  // "Add file"
  void BitBtn4Click();   // "Edit file..."
  void BitBtn3Click();   // "Remove file from list"
  void BitBtn16Click();  // "Add file association..."
  void BitBtn17Click();  // "Remove association"
  void updateAssocCounter();

  void fillDrives();
  void ComboBoxEx1Change(int index);
  void DirectoryOutline1Change(const text& folder);
  void ExpandDirectoryOutline();
  void fileListFollowsTree();
  void showFileListFolder(const text& folder);
  std::vector<text> subFolders(const text& folder);  // for the view's tree nodes
  void treeToFolder(text folder);                    // the tree and the file list move there
  void selectTreeDrive();                            // the drive list follows the tree

  // The project went away (reset or closed): a wait for the Edit File dialog opened for it must
  // not write into the next one.
  void projectGone() { ++generation_; }

  FileEntry parseEntry(text_view line);  // with the disk as the judge of "," in paths

 private:
  void notifyChanged() {
    if (changed) changed();
  }
  void waitForEditFileDialog();

  Os& os_;
  Ui& ui_;
  EditFileModel& editFile_;
  const bool& stopWaiting_;
  int generation_ = 0;
};

}  // namespace qh::builder

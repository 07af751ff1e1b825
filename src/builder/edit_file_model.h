// The Edit File dialog: group, sub folder and kind of one file entry, for "Add file" and
// "Edit file..." of the main window. The main window fills it, shows it and waits until it is
// hidden; the confirm button leaves one entry in `result`, Cancel leaves it empty.
#pragma once

#include "builder/controls.h"
#include "builder/entries.h"
#include "platform/ui.h"

namespace qh::builder {

class EditFileModel {
 public:
  explicit EditFileModel(Ui& ui) : ui_(ui) {}

  // ---- what the dialog shows ----
  text Caption = u"Edit File";
  bool Visible = false;
  text ConfirmCaption = u"Change";  // the right-hand button: "Add" or "Change"
  ComboBox group;                   // ComboBox1, "Installation group:" (editable: a name outside the list may be typed)
  text subFolder;                   // Edit1, "Sub Folder:"
  FileKind Kind = FileKind::Copy;   // "Copy only", "Copy + Desktop shortcut", "Copy + Startup shortcut", "Screensaver"
  text FileName;                    // the file the entry names, shown under "File(s):"
  text StartFolder;                 // where the file picker opens while there is no file yet

  // The entry the confirm button built, in the file-entry layout (the main window's Label20);
  // empty when the dialog was cancelled.
  text result;

  // Asks for the dialog to be shown; the main window then waits until it is hidden again.
  void Show() { Visible = true; }
  // The dialog is on screen. When adding, the file is asked for at once, with the file picker
  // over the dialog; a picker cancelled leaves the dialog open without a file.
  void FormShow();
  // "Browse..." beside the file name: picks another file.
  void BrowseClick();
  // The confirm button ("Add"/"Change"): builds the entry and hides the dialog. Without a file
  // it asks for one first and stays open when none is chosen.
  void ConfirmClick();
  // "Cancel": hides the dialog without a result.
  void CancelClick();
  // The window's close box counts as Cancel.
  void FormClose() { CancelClick(); }

 private:
  bool chooseFile();

  Ui& ui_;
};

}  // namespace qh::builder

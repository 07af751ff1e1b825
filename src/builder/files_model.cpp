// The page "Setup Files": the file list, the Edit File dialog, the file browser and the
// associations.
#include "builder/files_model.h"

#include <algorithm>

#include "builder/dialogs.h"
#include "builder/project_file.h"
#include "shared/safe_name.h"

namespace qh::builder {

FileEntry FilesModel::parseEntry(text_view line) {
  return readFileEntry(os_, line);
}

namespace {

// Returns the text after the last dot, without the dot: "setup.tar.exe" gives "exe", and "readme"
// gives empty text.
text extensionOf(const text& fileName) {
  const size_t dot = fileName.rfind(u'.');
  return dot == text::npos ? text() : fileName.substr(dot + 1);
}

// Listed as the browser shows them, whatever order the file system gives.
void sortNames(std::vector<text>& names) {
  // Compares ASCII-lowercased copies; the stable sort keeps names that differ only in case in the
  // order they came.
  std::stable_sort(names.begin(), names.end(),
                   [](const text& a, const text& b) { return asciiLower(a) < asciiLower(b); });
}

}  // namespace

// Only a program can open files, so the association button wants one selected ".exe".
void FilesModel::ListBox1Click() {
  // Every selected line is looked at, so `on` ends as the verdict on the last selected one; with
  // exactly one selection that is the only one.
  bool on = false;
  for (int i = 0; i < entries.Count(); ++i)
    if (entries.Selected[i]) on = extensionOf(parseEntry(entries.Items[i]).fileName()) == u"exe";
  associateButton.enabled = on && entries.SelCount() == 1;
}

void FilesModel::BitBtn10Click() {
  std::vector<text> names;
  for (size_t i = 0; i < browserFiles.Items.size(); ++i)
    if (browserFiles.Selected[i]) names.push_back(browserFiles.Items[i]);
  // Over 1000 selected names, the whole include is refused rather than cut to the first 1000.
  if (names.size() > size_t(kMaxIncludeFiles)) {
    ui_.messageBox(u"Please include at most 1000 files at a time. No files were included.", text(kAppTitle),
                   MsgIcon::Warning, MsgButtons::Ok);
    return;
  }

  const text folder = withBackslash(browserFiles.Directory);
  for (const text& name : names) {
    const text candidate = folder + name;
    bool listed = false;
    for (const text& line : entries.Items) {
      // Duplicates are full paths compared without case, and lines added earlier in this loop
      // count too, since Items grows as it goes.
      if (equalsNoCase(parseEntry(line).path, candidate)) {
        listed = true;
        break;
      }
    }
    if (!listed) entries.Add(formatFileEntry(groupPicker.Text, candidate, subFolder, targetKind));
  }
  notifyChanged();
}

// The Edit File dialog is not modal: the window keeps working while it is open, so the wait
// checks afterwards that the project it was opened for is still the one being edited.
void FilesModel::waitForEditFileDialog() {
  editFile_.Show();
  // Messages are pumped between waits for input, so the dialog's handlers run and can clear
  // Visible; stopWaiting_ ends the wait when the program is ending.
  while (editFile_.Visible && !stopWaiting_) {
    os_.waitForInput(100);
    ui_.processMessages();
  }
}

void FilesModel::BitBtn11Click() {
  if (editFile_.Visible) return;  // the dialog serves one entry at a time
  editFile_.Caption = u"Add file";
  editFile_.ConfirmCaption = u"Add";
  editFile_.subFolder.clear();
  editFile_.group.Text = groupPicker.Text;
  editFile_.Kind = targetKind;
  editFile_.FileName.clear();
  editFile_.StartFolder = browserFiles.Directory;  // the picker opens where the browser is
  editFile_.result.clear();
  // Taken before the wait: projectGone() raises generation_ if the project is reset or closed
  // meanwhile, and the dialog's result is then dropped instead of landing in the next project.
  const int generation = generation_;
  waitForEditFileDialog();
  if (generation != generation_ || editFile_.result.empty()) return;
  entries.Add(editFile_.result);
  notifyChanged();
}

void FilesModel::BitBtn4Click() {
  if (editFile_.Visible) return;
  const int generation = generation_;
  for (int i = entries.Count() - 1; i >= 0; --i) {
    if (!entries.Selected[i]) continue;
    // While the dialog is open the list is disabled and the add, edit and remove buttons are
    // hidden, so line i still means the entry being edited.
    entries.tinted = true;
    entries.enabled = false;
    addFileButton.visible = editFileButton.visible = removeFileButton.visible = false;

    const FileEntry entry = parseEntry(entries.Items[i]);
    editFile_.Caption = u"Edit file";
    editFile_.ConfirmCaption = u"Change";
    editFile_.group.Text = entry.group;
    // An entry without a readable kind leaves the dialog's Kind as it was last set.
    if (auto kind = entry.kind()) editFile_.Kind = *kind;
    editFile_.subFolder = entry.subFolder;
    editFile_.FileName = entry.path;
    editFile_.result.clear();
    waitForEditFileDialog();

    entries.tinted = false;
    entries.enabled = true;
    addFileButton.visible = editFileButton.visible = removeFileButton.visible = true;
    // After a project change, or if the list has shrunk below i, the remaining selected entries
    // are not edited.
    if (generation != generation_ || i >= entries.Count()) return;
    if (!editFile_.result.empty()) {
      entries.Items[i] = editFile_.result;
      notifyChanged();
    }
  }
}

void FilesModel::BitBtn3Click() {
  // Walking backwards keeps the indices of unvisited lines valid as lines are deleted.
  for (int i = entries.Count() - 1; i >= 0; --i) {
    if (!entries.Selected[i]) continue;
    const text program = parseEntry(entries.Items[i]).program();
    // Every association naming the removed file's program goes with it; the names are compared
    // without case.
    for (int a = associations.Count() - 1; a >= 0; --a)
      if (equalsNoCase(parseAssocEntry(associations.Items[a]).program, program)) associations.Delete(a);
    updateAssocCounter();
    entries.Delete(i);
    notifyChanged();
  }
  ListBox1Click();
}

// ---- associations ----

void FilesModel::updateAssocCounter() { associationCounter = toText(associations.Count()) + u"/" + toText(kAssociationPlaces); }

void FilesModel::BitBtn16Click() {
  if (entries.SelCount() != 1) return;
  const int file = entries.ItemIndex();
  auto answer = ui_.inputBox(u"Add file association", u"File Extention:", text());
  if (!answer) {
    updateAssocCounter();
    return;
  }
  text extension = *answer;
  if (extension.empty()) return;
  // The limit counts the text as typed, before a dot is added: "html" and ".jpeg" pass, "abcdef"
  // does not.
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

  // One association per extension, compared without case, so ".TXT" clashes with ".txt".
  for (const text& line : associations.Items) {
    if (equalsNoCase(parseAssocEntry(line).extension, extension)) {
      ui_.messageBox(u"File association already exists!", text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
      return;
    }
  }
  associations.Add(AssocEntry{extension, parseEntry(entries.Items[file]).program()}.format());
  notifyChanged();
  updateAssocCounter();
  // Only the 29th association brings the warning, once, as the count passes the 28 places Setup
  // offers.
  if (associations.Count() == kAssociationPlaces + 1)
    ui_.messageBox(u"Setup offers the first 28 file associations only; later ones will not be offered.",
                   text(kAppTitle), MsgIcon::Warning, MsgButtons::Ok);
}

void FilesModel::BitBtn17Click() {
  for (int i = associations.Count() - 1; i >= 0; --i) {
    if (!associations.Selected[i]) continue;
    associations.Delete(i);
    notifyChanged();
  }
  updateAssocCounter();
}

// ---- file browser ----

void FilesModel::fillDrives() {
  drives.clear();
  for (const Drive& d : os_.drives()) {
    DriveItem item;
    item.Root = d.root;
    const bool letter = d.root.size() >= 2 && d.root[1] == u':';
    // A drive-letter root is shown upper-cased without its backslash, plus any label: "c:\" with
    // label "System" gives "C: [System]". Other roots are shown as they are.
    item.Caption = letter ? text{char16_t(d.root[0] >= u'a' && d.root[0] <= u'z' ? d.root[0] - 32 : d.root[0]), u':'}
                          : d.root;
    if (!d.label.empty()) item.Caption += u" [" + d.label + u"]";
    item.ImageIndex = d.kind == DriveKind::Removable ? 1 : d.kind == DriveKind::CdRom ? 2 : 0;
    drives.push_back(std::move(item));
  }
  if (drives.empty()) return;
  int start = 0;
  // The browser starts on the last drive whose root is "c:\" without case, or on the first drive
  // when there is none.
  for (size_t i = 0; i < drives.size(); ++i)
    if (equalsNoCase(drives[i].Root, u"c:\\")) start = int(i);
  ComboBoxEx1Change(start);
}

void FilesModel::ComboBoxEx1Change(int index) {
  if (index < 0 || index >= int(drives.size())) return;
  driveIndex = index;
  folderTree.Drive = drives[index].Root;
  folderTree.Directory = drives[index].Root;
  ExpandDirectoryOutline();
  fileListFollowsTree();
}

void FilesModel::DirectoryOutline1Change(const text& folder) {
  folderTree.Directory = folder;
  fileListFollowsTree();
}

void FilesModel::ExpandDirectoryOutline() {
  FolderTree& tree = folderTree;
  tree.TopItem = 0;
  // Rebuilds the opened path from the drive root down: Drive "c:\" with Directory "c:\Work\app"
  // gives Expanded {"c:\", "work", "app"} when the disk spells the first folder "work".
  tree.Expanded = {tree.Drive};
  text reached = tree.Drive;
  text rest = tree.Directory.size() > tree.Drive.size() ? tree.Directory.substr(tree.Drive.size()) : text();
  while (!rest.empty()) {
    const size_t slash = rest.find(u'\\');
    const text part = rest.substr(0, slash);
    rest = slash == text::npos ? text() : rest.substr(slash + 1);
    if (part.empty()) continue;
    text found;
    // Each part is matched without case against the real subfolders and stored in the disk's
    // spelling, with the last match winning.
    for (const text& sub : subFolders(reached))
      if (equalsNoCase(sub, part)) found = sub;
    // The walk stops at the first part that no longer exists, leaving the tree opened down to its
    // parent.
    if (found.empty()) break;
    tree.Expanded.push_back(found);
    reached = withBackslash(reached) + found;
  }
}

void FilesModel::treeToFolder(text folder) {
  // A trailing backslash is dropped except on a bare root: "c:\work\" becomes "c:\work", while
  // "c:\" stays.
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  // The drive is the first two characters, lowercased, plus a backslash: "C:\Work" gives "c:\".
  folderTree.Drive = asciiLower(folder.substr(0, 2)) + u"\\";
  folderTree.Directory = folder;
  ExpandDirectoryOutline();
  fileListFollowsTree();
}

void FilesModel::selectTreeDrive() {
  const text drive = asciiLower(folderTree.Drive.substr(0, 2));
  for (size_t i = 0; i < drives.size(); ++i) {
    // Picks the first drive whose lowercased caption contains the tree's two-character drive, e.g.
    // "c:" in "C: [System]"; with no match, driveIndex stays as it was.
    if (asciiLower(drives[i].Caption).find(drive) != text::npos) {
      driveIndex = int(i);
      return;
    }
  }
}

void FilesModel::fileListFollowsTree() { showFileListFolder(folderTree.Directory); }

void FilesModel::showFileListFolder(const text& folder) {
  browserFiles.Directory = folder;
  browserFiles.Items.clear();
  if (!folder.empty())
    for (const DirEntry& e : os_.listDir(withBackslash(folder), u"*"))
      if (!e.isDir) browserFiles.Items.push_back(e.name);
  sortNames(browserFiles.Items);
  // Selected is reset to all false and sized like Items, which BitBtn10Click indexes in step.
  browserFiles.Selected.assign(browserFiles.Items.size(), false);
}

std::vector<text> FilesModel::subFolders(const text& folder) {
  std::vector<text> out;
  for (const DirEntry& e : os_.listDir(withBackslash(folder), u"*"))
    if (e.isDir) out.push_back(e.name);
  sortNames(out);
  return out;
}

}  // namespace qh::builder

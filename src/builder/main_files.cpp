// The page "Setup Files": the file list, the Edit File dialog, and the file browser.
#include <algorithm>

#include "builder/main_model.h"

namespace qh::builder {

// Hands parseFileEntry a callback that answers with os_.fileExists for any path it asks about.
FileEntry MainModel::parseEntry(text_view line) {
  return parseFileEntry(line, [this](const text& path) { return os_.fileExists(path); });
}

namespace {

// E.g. "app.exe" gives "exe"; a name without a dot gives empty text.
text extensionOf(const text& fileName) {
  const size_t dot = fileName.rfind(u'.');
  return dot == text::npos ? text() : fileName.substr(dot + 1);
}

// Listed as the browser shows them, whatever order the file system gives.
void sortNames(std::vector<text>& names) {
  // Stable sort on ASCII-lowercased copies, so names equal but for case keep their order.
  std::stable_sort(names.begin(), names.end(),
                   [](const text& a, const text& b) { return asciiLower(a) < asciiLower(b); });
}

// Appends a backslash unless one already ends the text: "c:\work" gives "c:\work\", "c:\" stays,
// and empty text gives "\".
text withBackslash(text folder) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

}  // namespace

// Only a program can open files, so the association button wants one selected ".exe".
void MainModel::ListBox1Click() {
  // `on` follows the last selected line in list order; the SelCount test below makes that the only
  // one.
  bool on = false;
  for (int i = 0; i < ListBox1.Count(); ++i)
    if (ListBox1.Selected[i]) on = extensionOf(parseEntry(ListBox1.Items[i]).fileName()) == u"exe";
  BitBtn16.Enabled = on && ListBox1.SelCount() == 1;
}

void MainModel::BitBtn10Click() {
  std::vector<text> names;
  for (size_t i = 0; i < FileList1.Items.size(); ++i)
    if (FileList1.Selected[i]) names.push_back(FileList1.Items[i]);
  // With more than 1000 selected, nothing is included at all.
  if (names.size() > size_t(kMaxIncludeFiles)) {
    ui_.messageBox(u"Please include at most 1000 files at a time. No files were included.", text(kAppTitle),
                   MsgIcon::Warning, MsgButtons::Ok);
    return;
  }

  const text folder = withBackslash(FileList1.Directory);
  for (const text& name : names) {
    const text candidate = folder + name;
    bool listed = false;
    for (const text& line : ListBox1.Items) {
      if (equalsNoCase(parseEntry(line).path, candidate)) {
        listed = true;
        break;
      }
    }
    // New lines take the group, sub folder and kind chosen on the page for newly included files.
    if (!listed) ListBox1.Add(formatFileEntry(ComboBox2.Text, candidate, Edit8, targetKind));
  }
  // Marks the project changed even when every name was already listed.
  Edit2Change();
}

// The Edit File dialog is not modal: the window keeps working while it is open, so the wait
// checks afterwards that the project it was opened for is still the one being edited.
void MainModel::waitForEditFileDialog() {
  files_.Show();
  // Pumps messages so the dialog's handlers run; the wait ends when the dialog hides itself or
  // Terminated is set.
  while (files_.Visible && !Terminated) {
    os_.waitForInput(100);
    ui_.processMessages();
  }
}

void MainModel::BitBtn11Click() {
  if (files_.Visible) return;  // the dialog serves one entry at a time
  files_.Caption = u"Add file";
  files_.ConfirmCaption = u"Add";
  files_.Edit1.clear();
  files_.ComboBox1.Text = ComboBox2.Text;
  files_.Kind = targetKind;
  files_.FileName.clear();
  // Label20 is cleared before the wait and read after it; if it is still empty, the dialog gave
  // nothing to add.
  Label20.clear();
  // A reset or close during the wait changes generation_, and the entry is then dropped.
  const int generation = generation_;
  waitForEditFileDialog();
  if (generation != generation_ || Label20.empty()) return;
  ListBox1.Add(Label20);
  Edit2Change();
}

void MainModel::BitBtn4Click() {
  if (files_.Visible) return;
  const int generation = generation_;
  for (int i = ListBox1.Count() - 1; i >= 0; --i) {
    if (!ListBox1.Selected[i]) continue;
    // The list is locked and its buttons are hidden during each wait, so index i still names the
    // edited line afterwards.
    ListBox1.Tinted = true;
    ListBox1.Enabled = false;
    BitBtn11.Visible = BitBtn4.Visible = BitBtn3.Visible = false;

    const FileEntry entry = parseEntry(ListBox1.Items[i]);
    files_.Caption = u"Edit file";
    files_.ConfirmCaption = u"Change";
    files_.ComboBox1.Text = entry.group;
    // Without a readable kind, the dialog keeps the Kind left from its previous use.
    if (auto kind = entry.kind()) files_.Kind = *kind;
    files_.Edit1 = entry.subFolder;
    files_.FileName = entry.path;
    Label20.clear();
    waitForEditFileDialog();

    ListBox1.Tinted = false;
    ListBox1.Enabled = true;
    BitBtn11.Visible = BitBtn4.Visible = BitBtn3.Visible = true;
    // Stops editing the remaining selections if the project changed or the list no longer reaches
    // i.
    if (generation != generation_ || i >= ListBox1.Count()) return;
    if (!Label20.empty()) {
      ListBox1.Items[i] = Label20;
      Edit2Change();
    }
  }
}

void MainModel::BitBtn3Click() {
  // Goes bottom-up, so deletions do not shift lines still to be visited.
  for (int i = ListBox1.Count() - 1; i >= 0; --i) {
    if (!ListBox1.Selected[i]) continue;
    const text program = parseEntry(ListBox1.Items[i]).program();
    // Associations using the removed file's program are removed too, matched without case.
    for (int a = ListBox4.Count() - 1; a >= 0; --a)
      if (equalsNoCase(parseAssocEntry(ListBox4.Items[a]).program, program)) ListBox4.Delete(a);
    updateAssocCounter();
    ListBox1.Delete(i);
    Edit2Change();
  }
  // Re-judges the association button for the new selection.
  ListBox1Click();
}

// ---- file browser ----

void MainModel::fillDrives() {
  ComboBoxEx1Items.clear();
  for (const Drive& d : os_.drives()) {
    DriveItem item;
    item.Root = d.root;
    const bool letter = d.root.size() >= 2 && d.root[1] == u':';
    // Drive letters a-z are upper-cased by subtracting 32, so "d:\" shows as "D:".
    item.Caption = letter ? text{char16_t(d.root[0] >= u'a' && d.root[0] <= u'z' ? d.root[0] - 32 : d.root[0]), u':'}
                          : d.root;
    if (!d.label.empty()) item.Caption += u" [" + d.label + u"]";
    item.ImageIndex = d.kind == DriveKind::Removable ? 1 : d.kind == DriveKind::CdRom ? 2 : 0;
    ComboBoxEx1Items.push_back(std::move(item));
  }
  if (ComboBoxEx1Items.empty()) return;
  int start = 0;
  // Prefers the last root equal to "c:\" without case, or else the first drive.
  for (size_t i = 0; i < ComboBoxEx1Items.size(); ++i)
    if (equalsNoCase(ComboBoxEx1Items[i].Root, u"c:\\")) start = int(i);
  ComboBoxEx1Change(start);
}

void MainModel::ComboBoxEx1Change(int index) {
  if (index < 0 || index >= int(ComboBoxEx1Items.size())) return;
  ComboBoxEx1Index = index;
  DirectoryOutline1.Drive = ComboBoxEx1Items[index].Root;
  DirectoryOutline1.Directory = ComboBoxEx1Items[index].Root;
  ExpandDirectoryOutline();
  fileListFollowsTree();
}

void MainModel::DirectoryOutline1Change(const text& folder) {
  DirectoryOutline1.Directory = folder;
  fileListFollowsTree();
}

void MainModel::ExpandDirectoryOutline() {
  FolderTree& tree = DirectoryOutline1;
  tree.TopItem = 0;
  tree.Expanded = {tree.Drive};
  text reached = tree.Drive;
  // This is the path under the drive root, walked one folder at a time against the disk.
  text rest = tree.Directory.size() > tree.Drive.size() ? tree.Directory.substr(tree.Drive.size()) : text();
  while (!rest.empty()) {
    const size_t slash = rest.find(u'\\');
    const text part = rest.substr(0, slash);
    rest = slash == text::npos ? text() : rest.substr(slash + 1);
    if (part.empty()) continue;
    text found;
    // Folders are matched without case and kept in the disk's spelling; a missing folder ends the
    // walk.
    for (const text& sub : subFolders(reached))
      if (equalsNoCase(sub, part)) found = sub;
    if (found.empty()) break;
    tree.Expanded.push_back(found);
    reached = withBackslash(reached) + found;
  }
}

void MainModel::treeToDefaultProjectFolder() {
  text folder = options_.Edit6;
  // Drops a trailing backslash unless the text is a bare root such as "c:\".
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  // The drive comes from the first two characters, lowercased: "D:\Work" gives "d:\".
  DirectoryOutline1.Drive = asciiLower(folder.substr(0, 2)) + u"\\";
  DirectoryOutline1.Directory = folder;
  ExpandDirectoryOutline();
  fileListFollowsTree();
}

void MainModel::selectTreeDrive() {
  const text drive = asciiLower(DirectoryOutline1.Drive.substr(0, 2));
  for (size_t i = 0; i < ComboBoxEx1Items.size(); ++i) {
    // Takes the first drive whose lowercased caption contains the tree's drive, e.g. "c:" in "C:
    // [System]"; with no match, ComboBoxEx1Index is kept.
    if (asciiLower(ComboBoxEx1Items[i].Caption).find(drive) != text::npos) {
      ComboBoxEx1Index = int(i);
      return;
    }
  }
}

void MainModel::fileListFollowsTree() { showFileListFolder(DirectoryOutline1.Directory); }

void MainModel::showFileListFolder(const text& folder) {
  FileList1.Directory = folder;
  FileList1.Items.clear();
  if (!folder.empty())
    for (const DirEntry& e : os_.listDir(withBackslash(folder), u"*"))
      if (!e.isDir) FileList1.Items.push_back(e.name);
  sortNames(FileList1.Items);
  // Selected matches Items in size, all false, because BitBtn10Click indexes them together.
  FileList1.Selected.assign(FileList1.Items.size(), false);
}

std::vector<text> MainModel::subFolders(const text& folder) {
  std::vector<text> out;
  for (const DirEntry& e : os_.listDir(withBackslash(folder), u"*"))
    if (e.isDir) out.push_back(e.name);
  sortNames(out);
  return out;
}

}  // namespace qh::builder

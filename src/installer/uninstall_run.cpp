#include "installer/uninstall_run.h"

#include "installer/install_run.h"
#include "installer/install_traces.h"
#include "shared/text_fields.h"

namespace qh::installer {
namespace {

// The shell's delete operation takes the path in a buffer of 256 units closed by two zeros.
constexpr size_t kMaxRecyclePath = 255;

text normalFolder(text folder) {
  for (char16_t& c : folder)
    if (c == u'/') c = u'\\';
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  return asciiLower(folder);
}

// The levels of a registry key path, without empty ones.
std::vector<text> keyLevels(const text& key) {
  std::vector<text> levels;
  text level;
  for (char16_t c : key + u"\\") {
    if (c != u'\\') {
      level += c;
    } else if (!level.empty()) {
      levels.push_back(level);
      level.clear();
    }
  }
  return levels;
}

text joinLevels(const std::vector<text>& levels, size_t count) {
  text key;
  for (size_t i = 0; i < count; ++i) key += (i ? u"\\" : u"") + levels[i];
  return key;
}

// Keys directly under a root, or directly under "Software", are shared by everything on the
// machine; even empty, they are not the program's to take away.
bool mayRemoveKey(const std::vector<text>& levels, size_t count, size_t lowest) {
  if (count < lowest || count == 0) return false;
  return !(count == 2 && equalsNoCase(levels[0], u"Software"));
}

// A file-entry name is a bare name or mask; anything that could reach another folder is not.
bool isBareMask(const text& name) { return !name.empty() && name.find_first_of(u"\\/:") == text::npos; }

}  // namespace

bool isProtectedFolder(TextHandler& th, const text& folder) {
  const text f = normalFolder(folder);
  // "c:", a share "\\server\share", a relative path, or one that climbs.
  if (f.size() < 3 || f[1] != u':' || f[2] != u'\\') {
    if (!CompareLeft(f, u"\\\\") || CountStr(f, u"\\") <= 3) return true;
  }
  for (const text& level : keyLevels(f))
    if (level == u".." || level == u".") return true;
  Os& os = th.os();
  std::vector<text> system;
  for (const char16_t* key : {u"windows", u"system32", u"programfiles", u"profile", u"allprofile", u"appdata",
                              u"favorites", u"temp", u"alldesktop", u"allprograms", u"allstartup"})
    system.push_back(th.GetWinFolder(key));
  for (int id : {csidl::Desktop, csidl::Programs, csidl::Startup, csidl::Favorites, csidl::AppData,
                 csidl::CommonDesktop, csidl::CommonPrograms, csidl::CommonStartup, csidl::Windows, csidl::System,
                 csidl::ProgramFiles})
    system.push_back(os.shellFolder(id));
  for (const char16_t* name : {u"ProgramFiles", u"ProgramFiles(x86)", u"ProgramW6432", u"ProgramData", u"USERPROFILE",
                               u"PUBLIC", u"windir", u"SystemRoot", u"LOCALAPPDATA", u"APPDATA"})
    system.push_back(os.getEnv(name).value_or(text()));
  system.push_back(u"c:\\program files");
  system.push_back(u"c:\\program files (x86)");
  for (const text& s : system) {
    const text p = normalFolder(s);
    if (p.size() < 2) continue;
    if (p == f || CompareLeft(p, f + u"\\")) return true;
  }
  return false;
}

UninstallRun::UninstallRun(Os& os, TextHandler& handler, const UninstallRequest& request, UninstallPageState& page,
                           std::function<void()> refresh)
    : os_(os), th_(handler), req_(request), page_(page), refresh_(std::move(refresh)) {}

void UninstallRun::refresh() {
  if (refresh_) refresh_();
}

void UninstallRun::setStatus(const text& status) {
  logLine(req_.log, u"Step", status);
  page_.status = status;
  refresh();
}

// Waits while the window goes on processing its messages; returns as soon as the time is up.
void UninstallRun::wait(uint32_t ms) {
  const uint32_t start = os_.tickCount();
  refresh();
  for (uint32_t elapsed = 0; elapsed < ms; elapsed = os_.tickCount() - start) {
    os_.waitForInput(ms - elapsed);
    refresh();
  }
}

void UninstallRun::finishPhase(int tick, int progress) {
  page_.ticks[size_t(tick)] = true;
  page_.progress = progress;
  wait(20);
}

std::vector<UninstallRun::Entry> UninstallRun::removalList() const {
  std::vector<Entry> list;
  // Every group, whatever was chosen at install time, then the installation record.
  for (const std::vector<Entry>& group : req_.groupFiles) list.insert(list.end(), group.begin(), group.end());
  list.push_back({FileKind::Copy, u"setup.ini", {}});
  list.push_back({FileKind::Copy, u"setup.ico", {}});
  return list;
}

text UninstallRun::folderOf(const Entry& entry) const {
  return entry.subFolder.empty() ? req_.installFolder : req_.installFolder + u"\\" + entry.subFolder;
}

// ---- registry phase -----------------------------------------------------------------------------

void UninstallRun::removeEmptyKeys(RegRoot root, const text& key, size_t lowest) {
  const std::vector<text> levels = keyLevels(key);
  for (size_t count = levels.size(); mayRemoveKey(levels, count, lowest); --count)
    if (!os_.regDeleteEmptyKey(root, joinLevels(levels, count))) return;
}

bool UninstallRun::removeRegistryValue(RegRoot root, const text& key, const text& name) {
  if (keyLevels(key).empty() || !os_.regKeyExists(root, key)) return true;
  if (!os_.regDeleteValue(root, key, name) &&
      (os_.regReadString(root, key, name).has_value() || os_.regReadDword(root, key, name).has_value()))
    return false;
  removeEmptyKeys(root, key, 2);
  return true;
}

void UninstallRun::removeRegistryValues() {
  RegRoot root = RegRoot::CurrentUser;
  for (const RegistryLine& line : req_.registryLines) {
    root = selectRegistryRoot(line, root);
    if (!removeRegistryValue(root, line.keyPath(), line.name)) {
      out_.errorNote = line.key + u"\\" + line.name;
      logLine(req_.log, u"Warning", u"cannot remove registry value " + out_.errorNote);
    } else {
      logLine(req_.log, u"Registry value removed", line.key + u"\\" + line.name);
    }
  }
}

void UninstallRun::removeAssociations() {
  const RegRoot root = RegRoot::ClassesRoot;
  for (const PreviousAssociation& previous : req_.record.associations) {
    const AssociationLine* found = nullptr;
    for (size_t i = 0; i < req_.associationLines.size() && i < size_t(kAssociationBoxes); ++i)
      if (equalsNoCase(req_.associationLines[i].bareExtension(), previous.extension)) found = &req_.associationLines[i];
    if (!found) continue;
    const AssociationLine& line = *found;
    const text type = previous.extension + u"file";
    const text command = type + u"\\shell\\open\\command";
    const text ours = u"\"" + associationProgramPath(req_.installFolder, line) + u"\" \"%1\"";
    // Taken over by another program since: it is no longer ours to change.
    if (!equalsNoCase(os_.regReadString(root, command, text()).value_or(text()), ours)) continue;

    if (!previous.previousCommand.empty()) {
      (void)os_.regWriteString(root, command, text(), previous.previousCommand);
    } else {
      (void)os_.regDeleteValue(root, command, text());
      if (os_.regReadString(root, type, text()).value_or(text()) == type) (void)os_.regDeleteValue(root, type, text());
      removeEmptyKeys(root, command, 1);
    }
    logLine(req_.log, u"Association removed", u"." + previous.extension);
    const text dotKey = u"." + previous.extension;
    if (os_.regReadString(root, dotKey, text()).value_or(text()) != type) continue;
    if (!previous.previousClass.empty()) {
      (void)os_.regWriteString(root, dotKey, text(), previous.previousClass);
    } else {
      (void)os_.regDeleteValue(root, dotKey, text());
      removeEmptyKeys(root, dotKey, 1);
    }
  }
}

// ---- links phase --------------------------------------------------------------------------------

// The names the install gave the links: the program name for the first entry, and for the
// others each installed file's name without its last four characters (my.tool.exe gave
// my.tool.lnk; a pattern gave one link per file it matched).
std::vector<text> UninstallRun::linkNames() const {
  std::vector<text> names;
  auto add = [&](const text& name) {
    if (name.empty()) return;
    for (const text& n : names)
      if (equalsNoCase(n, name)) return;
    names.push_back(name);
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (entry.kind == FileKind::Copy) continue;
    if (i == 0) add(shortcutName(0, req_.progName, entry.name));
    bool found = false;
    if (isBareMask(entry.name) && isSafeSubFolder(entry.subFolder))
      for (const DirEntry& file : os_.listDir(folderOf(entry), u"*"))
        if (!file.isDir && patternSelects(entry.name, file.name)) {
          add(shortcutName(1, req_.progName, file.name));
          found = true;
        }
    if (!found && entry.name.find_first_of(u"*?") == text::npos) add(shortcutName(1, req_.progName, entry.name));
  }
  return names;
}

void UninstallRun::removeProgramMenuFolder(const std::vector<text>& names) {
  const text programs = th_.GetWinFolder(u"allPrograms");
  const text chosen = req_.record.startMenuFolder.value_or(req_.startMenuFolder);
  text name = chosen;
  while (!name.empty() && (name.back() == u'\\' || name.back() == u' ')) name.pop_back();
  const text folder = programs + name;
  if (!isSafeSubFolder(name) || folder.size() > kMaxRecyclePath) {
    out_.errorNote = folder;
    return;
  }
  // The program's own links go in any case; with an empty name they lie in Programs itself.
  for (const text& link : names)
    if (os_.fileExists(folder + u"\\" + link + u".lnk") && os_.deleteFile(folder + u"\\" + link + u".lnk"))
      logLine(req_.log, u"Link removed", folder + u"\\" + link + u".lnk");
  if (name.empty() || !os_.dirExists(folder)) return;
  // A folder the install found already there holds other programs' links: it goes only when
  // it is left empty. Older installs recorded nothing; their folder is the program's own.
  const bool madeByInstall = !req_.record.startMenuFolder || req_.record.startMenuCreated;
  if (madeByInstall) (void)os_.recycle(folder);
  else (void)os_.removeDir(folder);
}

void UninstallRun::removeLinks() {
  const std::vector<text> names = linkNames();
  const text desktop = th_.GetWinFolder(u"allDesktop");
  const text startup = th_.GetWinFolder(u"allStartup");
  for (const text& name : names) {
    const text link = desktop + name + u".lnk";
    if (os_.fileExists(link)) {
      if (os_.deleteFile(link)) logLine(req_.log, u"Link removed", link);
      else out_.errorNote = link, logLine(req_.log, u"Warning", u"cannot remove " + link);
    }
    if (os_.fileExists(startup + name + u".lnk") && os_.deleteFile(startup + name + u".lnk"))
      logLine(req_.log, u"Link removed", startup + name + u".lnk");
  }
  removeProgramMenuFolder(names);
}

// ---- file phase ---------------------------------------------------------------------------------

void UninstallRun::removeFiles() {
  const size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    const Entry& entry = entries_[i];
    // A name or sub folder that would reach outside the installation folder is never followed.
    if (!isBareMask(entry.name) || !isSafeSubFolder(entry.subFolder)) {
      out_.errorNote = entry.name;
      continue;
    }
    const text folder = folderOf(entry);
    std::vector<DirEntry> files = os_.listDir(folder, entry.name);
    std::erase_if(files, [](const DirEntry& e) { return e.isDir; });
    for (size_t f = files.size(); f-- > 0;) {
      if (os_.deleteFile(folder + u"\\" + files[f].name)) {
        logLine(req_.log, u"File removed", folder + u"\\" + files[f].name);
      } else {
        out_.errorNote = files[f].name;
        logLine(req_.log, u"Warning", u"cannot remove " + folder + u"\\" + files[f].name);
      }
      page_.progress = 40 + int(30 / (count - i));
      refresh();
    }
  }
}

void UninstallRun::removeEmptySubFolders() {
  // Deepest first, so a folder emptied by removing its sub folder goes too; a folder that still
  // holds something stays, silently.
  for (size_t i = entries_.size(); i-- > 0;) {
    const Entry& entry = entries_[i];
    if (entry.subFolder.empty() || !isSafeSubFolder(entry.subFolder)) continue;
    for (int level = CountStr(entry.subFolder, u"\\"); level >= 0; --level) {
      const text folder = req_.installFolder + u"\\" + textsep2(entry.subFolder, 0, level + 1, u"\\");
      if (os_.dirExists(folder)) (void)os_.removeDir(folder);  // one the user put files in stays
    }
  }
}

void UninstallRun::removeInstallFolder() {
  const text& folder = req_.installFolder;
  if (!sameFolder(folder, req_.record.installFolder) || isProtectedFolder(th_, folder) ||
      folder.size() > kMaxRecyclePath) {
    out_.errorNote = folder;
    return;
  }
  if (os_.dirExists(folder) && !os_.recycle(folder)) out_.errorNote = folder;
  logLine(req_.log, out_.errorNote == folder ? u"Warning" : u"Folder removed", folder);
}

// ---- by the installation record ----------------------------------------------------------------

void UninstallRun::removeByRecord(int phase) {
  const InstallationRecord& record = *req_.installation;
  RecordRemoval removal;
  if (phase == 0) {
    giveBackValues(os_, record, removal, req_.log);
    removeRecordedKeys(os_, record, req_.log);
  } else if (phase == 1) {
    removeRecordedFiles(os_, record, true, removal, req_.log);
  } else {
    // Redrawn at a bounded rate: a redraw per file would cost more than removing it.
    uint32_t drawn = os_.tickCount();
    removeRecordedFiles(os_, record, false, removal, req_.log, [&](size_t done, size_t total) {
      page_.progress = 40 + int(30 * done / total);
      if (done == total || os_.tickCount() - drawn >= 50) {
        drawn = os_.tickCount();
        refresh();
      }
    });
    // The installation folder among them when the install made it: it goes only when empty.
    removeRecordedFolders(os_, record, req_.log);
  }
  if (!removal.errorNote.empty()) out_.errorNote = removal.errorNote;
  for (text& file : removal.kept) out_.kept.push_back(std::move(file));
}

// ---- entry phase --------------------------------------------------------------------------------

void UninstallRun::removeEntry() {
  if (os_.fileExists(req_.installFolder + u"\\setup.ini")) return;
  const text key = !req_.record.entryKey.empty() ? req_.record.entryKey
                                                 : text(kUninstallKey) + registeredEntryName(req_.setupHeading);
  if (os_.regKeyExists(RegRoot::LocalMachine, key) && !os_.regDeleteKeyTree(RegRoot::LocalMachine, key))
    out_.errorNote = u"from Add/Remove Progs";
  else if (req_.installation && !req_.recordPath.empty() && os_.fileExists(req_.recordPath))
    (void)os_.deleteFile(req_.recordPath);
  logLine(req_.log, out_.errorNote == u"from Add/Remove Progs" ? u"Warning" : u"Uninstall entry removed",
          u"HKEY_LOCAL_MACHINE\\" + key);
}

// ---- the run ------------------------------------------------------------------------------------

UninstallOutcome UninstallRun::run() {
  out_ = UninstallOutcome{};
  page_ = UninstallPageState{};
  refresh();
  if (req_.submitFeedback) req_.submitFeedback();

  entries_ = removalList();
  wait(250);

  setStatus(u"Removing registry keys...");
  if (req_.installation) {
    removeByRecord(0);
  } else {
    removeRegistryValues();
    removeAssociations();
  }
  finishPhase(0, 20);

  setStatus(u"Removing links and shortcuts...");
  if (req_.installation) removeByRecord(1);
  else removeLinks();
  finishPhase(1, 40);

  setStatus(u"Removing installation files...");
  if (req_.installation) {
    removeByRecord(2);
  } else {
    removeFiles();
    removeEmptySubFolders();
    refresh();
    if (req_.folderCreated) removeInstallFolder();
  }
  page_.ticks[2] = true;
  page_.progress = 80;
  refresh();
  setStatus(u"Done!...");

  removeEntry();
  // Explorer and "Open with" forget the program's file types only when told.
  if (!req_.associationLines.empty()) os_.notifyAssociationsChanged();
  refresh();
  for (int k = 1; k <= 500; ++k) {
    wait(1);
    page_.progress = 90 + k / 50;
  }
  refresh();
  return out_;
}

}  // namespace qh::installer

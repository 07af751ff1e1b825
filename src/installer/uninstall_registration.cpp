/*
 * Builds and reads back the uninstall side of an installation: the command lines that start the
 * hidden uninstaller copy, the files that copy needs, and the entry under the machine's uninstall
 * key. An install calls copyUninstallerFiles and registerUninstallEntry. registerUninstallEntry
 * writes the entry's values and then, through writeRecord, the Start menu and association record,
 * all through one callback that keeps the first error. Later runs find earlier installations with
 * registeredAs, which takes only entries whose command names this uninstaller and whose
 * DisplayName equals the program name. The uninstall reads the record back with readInstallRecord.
 */
#include "installer/uninstall_registration.h"

#include "installer/install_traces.h"
#include <algorithm>

namespace qh::installer {

text uninstallerFolder(TextHandler& handler, bool perUser) {
  if (!perUser) return handler.GetWinFolder(u"windows") + u"\\$qhUninstallV2$";
  text local = handler.os().shellFolder(csidl::LocalAppData);
  if (local.empty()) local = handler.os().getEnv(u"LOCALAPPDATA").value_or(text());
  if (!local.empty() && local.back() == u'\\') local.pop_back();
  return local + u"\\$qhUninstallV2$";
}

text uninstallEntryName(const text& setupHeading, size_t cut) {
  // Only the length is cut, not the word checked: "Tool v1 Setup" (13 characters) with cut 6 gives
  // "Tool v1", and a heading of 6 characters or fewer gives an empty name.
  return setupHeading.substr(0, setupHeading.size() > cut ? setupHeading.size() - cut : 0);
}

// The digit before the comma is what registeredAs reads back as folderCreated, and
// uninstallFolderOf takes everything after that comma. For example, folderCreated true and
// "C:\App" end the command in "/uninstall: 1,C:\App".
text uninstallString(TextHandler& handler, const text& installFolder, bool folderCreated, bool perUser) {
  return uninstallerFolder(handler, perUser) + (perUser ? u"\\setup.exe /CURRENTUSER /uninstall: " : u"\\setup.exe /uninstall: ") + (folderCreated ? u"1," : u"0,") + installFolder;
}

text quietUninstallString(TextHandler& handler, const text& installFolder, bool folderCreated, bool perUser) {
  return uninstallerFolder(handler, perUser) + (perUser ? u"\\setup.exe /S /CURRENTUSER /uninstall: " : u"\\setup.exe /S /uninstall: ") + (folderCreated ? u"1," : u"0,") + installFolder;
}

text entryVersion(const text& entryName, const text& progName) {
  // The name must be strictly longer than the prefix: with progName "Tool", "Tool v1.2" gives
  // "1.2", while "Tool v" or "Tool 1.2" give empty text.
  const text prefix = progName + u" v";
  return entryName.size() > prefix.size() && entryName.compare(0, prefix.size(), prefix) == 0
             ? entryName.substr(prefix.size())
             : text();
}

void copyUninstallerFiles(Os& os, TextHandler& handler, const text& sourceFolder, const text& installFolder,
                          LogSink* log, bool perUser) {
  // Without the uninstaller copy and the configuration beside the program, the entry would start
  // nothing, or nothing that could find what to remove.
  const text folder = uninstallerFolder(handler, perUser);
  // Each failure throws after logging, so no later file is copied once an earlier one failed;
  // setup.exe, which the entry's command starts, goes first.
  if (!os.dirExists(folder)) {
    if (Result<> made = os.createDir(folder); !made) {
      logLine(log, u"Warning", u"cannot create " + folder);
      throw failureAt(folder, made.error());
    }
  }
  auto copy = [&](const text& from, const text& to) {
    if (Result<> copied = os.copyFile(from, to, false); !copied) {
      logLine(log, u"Warning", u"cannot copy " + from + u" to " + to);
      throw failureAt(to, copied.error());
    }
    logLine(log, u"File", to);
  };
  copy(sourceFolder + u"setup.exe", folder + u"\\setup.exe");
  copy(sourceFolder + u"setup.ini", installFolder + u"\\setup.ini");
  // The icon is optional in a project; only a copy of one that is there can fail.
  if (os.fileExists(sourceFolder + u"setup.ico")) copy(sourceFolder + u"setup.ico", installFolder + u"\\setup.ico");
  // When the attributes cannot be read, Directory alone is assumed, so the folder ends with Hidden
  // only; otherwise its other attributes stay and Hidden is added.
  const uint32_t attributes = os.getAttributes(folder).value_or(attr::Directory);
  (void)os.setAttributes(folder, (attributes & ~attr::Directory) | attr::Hidden);  // hidden only for tidiness
}

namespace {

constexpr char16_t kStartMenuValue[] = u"StartMenuFolder";
constexpr char16_t kStartMenuCreatedValue[] = u"StartMenuFolderCreated";
constexpr char16_t kAssociationsKey[] = u"\\Associations";

text withoutClosingBackslashes(text folder) {
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  return folder;
}

// `written` takes each write's result and says whether it succeeded.
template <typename Written>
bool writeRecord(Os& os, const text& key, const UninstallEntry& entry, Written& written) {
  // Each write's result goes through `written`; the first failure returns false before any further
  // write.
  const RegRoot root = RegRoot::LocalMachine;
  if (!written(os.regWriteString(root, key, kStartMenuValue, entry.startMenuFolder)) ||
      !written(os.regWriteDword(root, key, kStartMenuCreatedValue, entry.startMenuCreated ? 1 : 0)))
    return false;
  const text associations = key + kAssociationsKey;
  for (const PreviousAssociation& a : entry.associations) {
    // An extension that already has a ".ext" value here keeps it, so a repeated install of the
    // same entry leaves the first recorded handler in place.
    if (os.regReadString(root, associations, u"." + a.extension)) continue;
    // The previous class is stored as ".ext" and the previous command as "extfile", the names
    // readInstallRecord looks up.
    if (!written(os.regWriteString(root, associations, u"." + a.extension, a.previousClass)) ||
        !written(os.regWriteString(root, associations, a.extension + u"file", a.previousCommand)))
      return false;
  }
  return true;
}

}  // namespace

text registeredEntryName(const text& setupHeading) {
  // " Uninstall" is tried before " Setup", and the heading must be longer than the suffix: "Tool
  // v1 Uninstall" gives "Tool v1", while " Setup" alone is returned whole.
  for (const text& suffix : {text(u" Uninstall"), text(u" Setup")})
    if (setupHeading.size() > suffix.size() &&
        setupHeading.compare(setupHeading.size() - suffix.size(), suffix.size(), suffix) == 0)
      return setupHeading.substr(0, setupHeading.size() - suffix.size());
  return setupHeading;
}

text uninstallFolderOf(const text& commandLine) {
  const size_t flag = asciiLower(commandLine).find(u"/uninstall");
  // Without the flag the search starts at the beginning, so the first comma anywhere in the line
  // is taken.
  const size_t comma = commandLine.find(u',', flag == text::npos ? 0 : flag);
  return comma == text::npos ? text() : commandLine.substr(comma + 1);
}

bool sameFolder(const text& a, const text& b) {
  const text x = withoutClosingBackslashes(a), y = withoutClosingBackslashes(b);
  // An empty or separators-only text never matches, not even itself: "C:\App\" and "c:\app" match,
  // but "\" and "\" do not.
  return !x.empty() && equalsNoCase(x, y);
}

std::vector<PreviousAssociation> currentAssociations(Os& os, const std::vector<text>& extensions) {
  std::vector<PreviousAssociation> list;
  // A missing value becomes empty text, which the record treats as nothing having been there
  // before.
  for (const text& ext : extensions)
    list.push_back({ext, os.regReadString(RegRoot::ClassesRoot, u"." + ext, text()).value_or(text()),
                    os.regReadString(RegRoot::ClassesRoot, ext + u"file\\shell\\open\\command", text())
                        .value_or(text())});
  return list;
}

std::optional<InstallRecord> readInstallRecord(Os& os, const text& entryName, const std::vector<text>& extensions) {
  const RegRoot root = RegRoot::LocalMachine;
  InstallRecord record;
  record.entryKey = text(kUninstallKey) + entryName;
  const std::optional<text> command = os.regReadString(root, record.entryKey, u"UninstallString");
  // No UninstallString, or one that yields no folder, means no record.
  if (!command) return std::nullopt;
  record.installFolder = uninstallFolderOf(*command);
  if (record.installFolder.empty()) return std::nullopt;
  // Stays unset when the value is absent, which is distinct from a recorded empty folder name.
  record.startMenuFolder = os.regReadString(root, record.entryKey, kStartMenuValue);
  record.startMenuCreated = os.regReadDword(root, record.entryKey, kStartMenuCreatedValue).value_or(0) != 0;
  const text associations = record.entryKey + kAssociationsKey;
  for (const text& ext : extensions) {
    const std::optional<text> previousClass = os.regReadString(root, associations, u"." + ext);
    // Only extensions with a recorded ".ext" value are returned; a missing command becomes empty.
    if (!previousClass) continue;
    record.associations.push_back(
        {ext, *previousClass, os.regReadString(root, associations, ext + u"file").value_or(text())});
  }
  return record;
}

namespace {

std::optional<RegisteredInstallation> registeredAs(Os& os, const text& progName, const text& name) {
  const text key = text(kUninstallKey) + name;
  const std::optional<text> command = os.regReadString(RegRoot::LocalMachine, key, u"UninstallString");
  const std::optional<text> displayName = os.regReadString(RegRoot::LocalMachine, key, u"DisplayName");
  // Only entries this system wrote: another installer's entry of the same name is not ours.
  // A current-user installation's command names its scope before the uninstall arguments.
  const text lower = command ? asciiLower(*command) : text();
  // Matched in a lowered copy, so the letter case of the written command does not matter; the
  // per-machine form is tried before the current-user one.
  size_t flag = lower.find(u"$qhuninstallv2$\\setup.exe /uninstall: ");
  if (flag == text::npos) flag = lower.find(u"$qhuninstallv2$\\setup.exe /currentuser /uninstall: ");
  // DisplayName is compared exactly, letter case included.
  if (flag == text::npos || !displayName || *displayName != progName) return std::nullopt;
  const text folder = uninstallFolderOf(*command);
  if (folder.empty()) return std::nullopt;
  // A nonempty folder means a comma follows the flag, so the character before it is the flag
  // digit: "…/uninstall: 1,C:\App" gives folderCreated true.
  const size_t digit = command->find(u',', flag) - 1;
  return RegisteredInstallation{name, folder, (*command)[digit] == u'1'};
}

std::vector<text> uninstallEntries(Os& os) {
  text parent = kUninstallKey;
  // The subkeys are listed under the key itself, so the closing separator of kUninstallKey has to
  // go first.
  parent.pop_back();  // the closing "\\"
  return os.regSubKeys(RegRoot::LocalMachine, parent);
}

}  // namespace

std::vector<RegisteredInstallation> registeredInstallations(Os& os, const text& progName) {
  std::vector<RegisteredInstallation> list;
  for (const text& name : uninstallEntries(os))
    if (std::optional<RegisteredInstallation> found = registeredAs(os, progName, name)) list.push_back(*found);
  return list;
}

std::optional<RegisteredInstallation> findRegisteredInstallation(Os& os, const text& progName, const text& entryName) {
  // The exact entry wins; otherwise the first match in the order regSubKeys lists the entries.
  if (std::optional<RegisteredInstallation> same = registeredAs(os, progName, entryName)) return same;
  for (const text& name : uninstallEntries(os))
    if (std::optional<RegisteredInstallation> other = registeredAs(os, progName, name)) return other;
  return std::nullopt;
}

void registerUninstallEntry(Os& os, TextHandler& handler, const UninstallEntry& entry, LogSink* log) {
  // Cut 6 drops " Setup": heading "Tool v1.2 Setup" gives entry "Tool v1.2", and with progName
  // "Tool" the version "1.2".
  const text entryName = uninstallEntryName(entry.setupHeading, 6);
  const text key = text(kUninstallKey) + entryName;
  const RegRoot root = RegRoot::LocalMachine;
  // Rounded up to whole kilobytes and clamped to fit the DWORD: 1025 bytes give 2, and 0 bytes
  // give 0.
  const uint64_t kilobytes = (entry.installedBytes + 1023) / 1024;
  const text version = entryVersion(entryName, entry.progName);
  text failed;  // why the first write that failed ended the entry
  auto written = [&failed](const Result<>& r) {
    if (!r) failed = r.error();
    return r.ok();
  };
  // The && chain stops at the first failed write, whose error `failed` then holds. DisplayVersion
  // is skipped, not counted as a failure, when the name carries no version.
  const bool ok =
      written(os.regCreateKey(root, key)) && written(os.regWriteString(root, key, u"DisplayName", entry.progName)) &&
      written(os.regWriteString(root, key, u"UninstallString",
                                uninstallString(handler, entry.installFolder, entry.folderCreated, entry.perUser))) &&
      written(os.regWriteString(root, key, u"DisplayIcon", entry.installFolder + u"\\setup.ico")) &&
      written(os.regWriteString(root, key, u"Publisher", entry.publisher)) &&
      (version.empty() || written(os.regWriteString(root, key, u"DisplayVersion", version))) &&
      written(os.regWriteString(root, key, u"InstallLocation", entry.installFolder)) &&
      written(os.regWriteDword(root, key, u"EstimatedSize", uint32_t(std::min<uint64_t>(kilobytes, 0xFFFFFFFFu)))) &&
      written(os.regWriteString(
          root, key, u"QuietUninstallString",
          quietUninstallString(handler, entry.installFolder, entry.folderCreated, entry.perUser))) &&
      written(os.regWriteDword(root, key, u"NoModify", 1)) && written(os.regWriteDword(root, key, u"NoRepair", 1)) &&
      writeRecord(os, key, entry, written);
  // Without the entry the program could never be removed from the system's list.
  if (!ok) {
    logLine(log, u"Warning", u"cannot write the uninstall entry HKEY_LOCAL_MACHINE\\" + key);
    throw failureAt(u"HKEY_LOCAL_MACHINE\\" + key, failed);
  }
  logLine(log, u"Registry value", u"HKEY_LOCAL_MACHINE\\" + key + u" (uninstall entry)");
}

}  // namespace qh::installer

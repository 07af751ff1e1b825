#include "installer/uninstall_registration.h"

namespace qh::installer {

text uninstallerFolder(TextHandler& handler) { return handler.GetWinFolder(u"windows") + u"\\$qhUninstallV2$"; }

text uninstallEntryName(const text& setupHeading, size_t cut) {
  return setupHeading.substr(0, setupHeading.size() > cut ? setupHeading.size() - cut : 0);
}

text uninstallString(TextHandler& handler, const text& installFolder, bool folderCreated) {
  return uninstallerFolder(handler) + u"\\setup.exe /uninstall: " + (folderCreated ? u"1," : u"0,") + installFolder;
}

void copyUninstallerFiles(Os& os, TextHandler& handler, const text& sourceFolder, const text& installFolder,
                          text& errorNote) {
  const text folder = uninstallerFolder(handler);
  if (!os.dirExists(folder) && !os.createDir(folder)) {
    // Without the uninstaller copy the entry would start nothing.
    errorNote = folder;
    return;
  }
  auto copy = [&](const text& from, const text& to) {
    if (!os.copyFile(from, to, false)) errorNote = to;
  };
  copy(sourceFolder + u"setup.exe", folder + u"\\setup.exe");
  copy(sourceFolder + u"setup.ini", installFolder + u"\\setup.ini");
  // The icon is optional in a project; only a copy of one that is there can fail.
  if (os.fileExists(sourceFolder + u"setup.ico")) copy(sourceFolder + u"setup.ico", installFolder + u"\\setup.ico");
  const uint32_t attributes = os.getAttributes(folder).value_or(attr::Directory);
  os.setAttributes(folder, (attributes & ~attr::Directory) | attr::Hidden);
}

void registerUninstallEntry(Os& os, TextHandler& handler, const UninstallEntry& entry, text& errorNote) {
  const text key = text(kUninstallKey) + uninstallEntryName(entry.setupHeading, 6);
  const RegRoot root = RegRoot::LocalMachine;
  const bool ok = os.regCreateKey(root, key) && os.regWriteString(root, key, u"DisplayName", entry.progName) &&
                  os.regWriteString(root, key, u"UninstallString",
                                    uninstallString(handler, entry.installFolder, entry.folderCreated)) &&
                  os.regWriteString(root, key, u"DisplayIcon", entry.installFolder + u"\\setup.ico") &&
                  os.regWriteString(root, key, u"Publisher", entry.publisher);
  // Without the entry the program could never be removed from the system's list.
  if (!ok) errorNote = u"HKEY_LOCAL_MACHINE\\" + key;
}

}  // namespace qh::installer

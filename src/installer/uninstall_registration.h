// What makes an installation removable: a copy of the installer in the hidden folder
// "$qhUninstallV2$" of the Windows folder (shared by every installation), copies of setup.ini
// and setup.ico in the installation folder, and an entry in the system's list of installed
// programs whose command line starts that copy in uninstall mode.
#pragma once

#include "platform/os.h"
#include "shared/text_handler.h"

namespace qh::installer {

inline constexpr char16_t kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// GetWinFolder("windows") + "\$qhUninstallV2$" (two backslashes in a row; the system accepts it,
// and the uninstall command lines already registered use this form).
text uninstallerFolder(TextHandler& handler);

// The entry name: the setup heading without its last word (" Setup" is 6 characters,
// " Uninstall" 10).
text uninstallEntryName(const text& setupHeading, size_t cut);

// "<windows>\$qhUninstallV2$\setup.exe /uninstall: 1,<folder>" ("0," when nothing was created).
text uninstallString(TextHandler& handler, const text& installFolder, bool folderCreated);

// Copies setup.exe to the uninstaller folder and setup.ini/setup.ico to the installation
// folder. A failure that would leave the program impossible to remove is noted.
void copyUninstallerFiles(Os& os, TextHandler& handler, const text& sourceFolder, const text& installFolder,
                          text& errorNote);

struct UninstallEntry {
  text setupHeading;
  text progName;
  text publisher;
  text installFolder;
  bool folderCreated = false;
};

// Writes DisplayName, UninstallString, DisplayIcon and Publisher under HKEY_LOCAL_MACHINE;
// notes the key when it cannot.
void registerUninstallEntry(Os& os, TextHandler& handler, const UninstallEntry& entry, text& errorNote);

}  // namespace qh::installer

// What makes an installation removable: a copy of the installer in the hidden folder
// "$qhUninstallV2$" of the Windows folder (shared by every installation), copies of setup.ini
// and setup.ico in the installation folder, and an entry in the system's list of installed
// programs whose command line starts that copy in uninstall mode.
//
// Beside the entry the install also records what the configuration copy cannot tell the
// uninstall later: the Start menu folder the user chose (and whether the install made it), and
// for each associated extension the handler it had before, so that it can be given back.
#pragma once

#include <optional>
#include <vector>

#include "installer/install_log.h"
#include "platform/os.h"
#include "shared/text_handler.h"

namespace qh::installer {

inline constexpr char16_t kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// GetWinFolder("windows") + "\$qhUninstallV2$" (two backslashes in a row; the system accepts it,
// and the uninstall command lines already registered use this form). For a current-user
// installation, which cannot write the Windows folder, "$qhUninstallV2$" in the user's local
// application data.
text uninstallerFolder(TextHandler& handler, bool perUser = false);

// The entry name: the setup heading without its last word (" Setup" is 6 characters,
// " Uninstall" 10).
text uninstallEntryName(const text& setupHeading, size_t cut);

// "<windows>\$qhUninstallV2$\setup.exe /uninstall: 1,<folder>" ("0," when nothing was created).
// A current-user installation's starts its own uninstaller with /CURRENTUSER, which removes
// without asking for administrator rights.
text uninstallString(TextHandler& handler, const text& installFolder, bool folderCreated, bool perUser = false);

// The same command line with /S before the uninstall arguments: a removal without a window.
text quietUninstallString(TextHandler& handler, const text& installFolder, bool folderCreated, bool perUser = false);

// The version in an entry name "<program> v<version>"; empty when the name has none.
text entryVersion(const text& entryName, const text& progName);

// Copies setup.exe to the uninstaller folder and setup.ini/setup.ico to the installation
// folder. A failure that would leave the program impossible to remove throws Failure
// (install_traces.h).
void copyUninstallerFiles(Os& os, TextHandler& handler, const text& sourceFolder, const text& installFolder,
                          LogSink* log = nullptr, bool perUser = false);

// The entry name a setup heading stands for, whichever mode made the heading: without its
// closing " Setup" or " Uninstall". A configuration without a Version line keeps the heading
// "[none] Setup" in both modes, and its entry is "[none]".
text registeredEntryName(const text& setupHeading);

// The installation folder of an uninstall command line: everything after the comma that
// follows the flag digit (a folder may itself hold commas). Empty when there is no comma.
text uninstallFolderOf(const text& commandLine);

// Two folder texts name the same folder: letter case and closing "\" aside.
bool sameFolder(const text& a, const text& b);

// What an extension was associated with before the install took it over.
struct PreviousAssociation {
  text extension;        // without the dot
  text previousClass;    // the default value of HKEY_CLASSES_ROOT\.ext before; empty: none
  text previousCommand;  // the open command of the "<ext>file" type before; empty: none
};

// Reads, before the install writes anything, what each extension is associated with now.
std::vector<PreviousAssociation> currentAssociations(Os& os, const std::vector<text>& extensions);

struct UninstallEntry {
  text setupHeading;
  text progName;
  text publisher;
  text installFolder;
  bool folderCreated = false;
  text startMenuFolder;
  bool startMenuCreated = false;
  std::vector<PreviousAssociation> associations;
  uint64_t installedBytes = 0;   // of the files extracted; EstimatedSize is given in KB
  bool perUser = false;          // for the current user: its own uninstaller, /CURRENTUSER
};

// Writes DisplayName, UninstallString, DisplayIcon and Publisher under HKEY_LOCAL_MACHINE, then
// what the system's list of programs and deployment tools read beside them (DisplayVersion,
// InstallLocation, EstimatedSize, QuietUninstallString, NoModify, NoRepair), and the install
// record; all of it goes with the entry's key. Throws Failure (install_traces.h) when it
// cannot, as the program could never be removed. An extension already recorded by an earlier install of
// the same entry keeps its first record, so that a second install never records the program
// itself as what came before it.
void registerUninstallEntry(Os& os, TextHandler& handler, const UninstallEntry& entry, LogSink* log = nullptr);

// An installation of the same program that an earlier run registered.
struct RegisteredInstallation {
  text entryName;        // below the uninstall key
  text installFolder;
  bool folderCreated = false;
};

// Every installation of `progName` registered by this system, in the order of their entries.
std::vector<RegisteredInstallation> registeredInstallations(Os& os, const text& progName);

// The installation of `progName` registered by this system: the entry `entryName` when there
// is one, otherwise an entry of another version with that display name (an upgrade). Nothing
// when the program is not installed.
std::optional<RegisteredInstallation> findRegisteredInstallation(Os& os, const text& progName, const text& entryName);

// What the uninstall reads back from the entry `entryName`.
struct InstallRecord {
  text entryKey;         // below HKEY_LOCAL_MACHINE
  text installFolder;    // as the entry's command line names it
  std::optional<text> startMenuFolder;  // as chosen; nothing when the install recorded none
  bool startMenuCreated = false;
  std::vector<PreviousAssociation> associations;  // only the extensions the install applied
};

// The record of entry `entryName`, with the association records of `extensions`; nothing when
// there is no such entry or it names no folder.
std::optional<InstallRecord> readInstallRecord(Os& os, const text& entryName, const std::vector<text>& extensions);

}  // namespace qh::installer

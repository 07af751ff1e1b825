// The traces an installation leaves outside its folder: registry values from the Key lines,
// file associations the user kept ticked, and shortcuts in the all-users Desktop, Programs and
// Startup folders. The uninstall run removes the same things from the same inputs, so the rules
// that both sides share (root selection, link names) live here.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "installer/install_log.h"
#include "installer/setup_config.h"
#include "platform/os.h"
#include "shared/failure.h"
#include "shared/text_handler.h"

namespace qh::installer {

// A change the install run could not make (shared/failure.h): the run stops at the step it is at
// and undoes what it did. The reason is the system's message (the failed call's error) with
// `place`, the folder, file, key or link it was about, on a line of its own; without a message,
// the place alone.
Failure failureAt(const text& place, const text& reason);

// One selected archive entry.
struct ExtractionItem {
  FileKind kind = FileKind::Copy;
  text entryName;                  // as stored in the archive
  size_t entryIndex = 0;
  text subFolder;                  // lower case, empty when none
  uint64_t size = 0;

  // The list line: kind digit, name, sub folder, size joined by ",".
  text line() const;
};

// True when a sub folder named by setup.ini stays below the installation folder: relative, and
// every level a safe name.
bool isSafeSubFolder(const text& sub);

// The root a registry line selects by the name before the first "\" of its key;
// "HKEY_LOCAL_MACHINE" and "HKEY_CURRENT_USER" only, any other name keeps `current`.
RegRoot selectRegistryRoot(const RegistryLine& line, RegRoot current);

// Writes every line's value (type string, bool or integer). Data that does not fit its type
// (integer data that is not a number) notes "key\valueName" in `errorNote` and the next line
// goes on; a value the system refuses to write throws Failure.
void writeRegistryValues(Os& os, const std::vector<RegistryLine>& registryLines, text& errorNote, LogSink* log = nullptr);

// Where an installation registers its file types and itself: a classes key and a software key.
// An installation for all users uses the machine's; one for the current user would use the
// user's own (HKEY_CURRENT_USER\Software\Classes and HKEY_CURRENT_USER\Software).
struct RegistryPlace {
  RegRoot classesRoot = RegRoot::LocalMachine;
  text classesKey = u"Software\\Classes";
  RegRoot softwareRoot = RegRoot::LocalMachine;
  text softwareKey = u"Software";
};

// Where today's installations register: all users. (A per-user installation chooses its place
// here.)
inline RegistryPlace associationPlace() { return {}; }

// The program identifier of our own for an extension: company, product and extension, each
// reduced to its letters and digits, joined by "." ("Acme.Editor.hidx").
text ownProgId(const text& company, const text& product, const text& ext);

struct AssociationInputs {
  RegistryPlace where;
  text company, progName;
  text installFolder;
  // Folders whose programs are this product's: an open command starting one of them is ours
  // (the installation folder, and the one an earlier version was installed in).
  std::vector<text> ourFolders;
};

// The class an association is registered under, and whether it takes the extension's default.
struct AssociationPlan {
  text progId;
  bool takesDefault = false;
};

// An extension whose default is empty, names a class that does not exist or one of ours is
// nobody else's: we take its default, under the classic class name "<ext>file" unless another
// program's class has that name, and then under ownProgId. An extension another program owns
// keeps its default; we only offer ourselves for it, under ownProgId.
AssociationPlan planAssociation(Os& os, const AssociationInputs& in, const AssociationLine& line);

// Registers the ticked associations (the first 28 lines at most) with the installed program the
// way Windows 10 and 11 expect: the class with its description, icon and open command; the
// class among the extension's OpenWithProgids; the extension's default only as planned; the
// program's Capabilities with its FileAssociations and its RegisteredApplications value, so that
// it is listed in "Open with" and in Default apps; then the shell is told, once. An extension
// that would hand the launch of programs to the installed one (isExecutableExtension of
// shared/safe_name.h) is not registered: it is noted in `errorNote`. Throws Failure when
// a key cannot be written.
void applyFileAssociations(Os& os, const AssociationInputs& in, std::span<const AssociationLine> associationLines,
                           const std::array<bool, kAssociationBoxes>& chosen, text& errorNote,
                           LogSink* log = nullptr);


// The program an association line names, as installed: folder\[sub\]file.
text associationProgramPath(const text& installFolder, const AssociationLine& line);

// True when the open command `command` starts `program` with the document: the form the
// install writes ("program" "%1"), with or without its quotes, letter case aside.
bool opensWith(const text& command, const text& program);

struct ShortcutInputs {
  text installFolder;
  text progName;
  text startMenuFolder;
  bool desktopShortcut = true;
};

// The file name (without ".lnk") of the link for extraction entry `index`; empty when no safe
// file name can be made of it.
text shortcutName(size_t index, const text& progName, const text& entryName);

// The Start menu folder a typed or configured name stands for: each level made a safe name the
// way link names are ("..\..\x" cannot lead out of the Programs menu), empty levels dropped.
text safeStartMenuFolder(const text& name);

// Creates the links of every entry of a shortcut-bearing kind and returns the run target: the
// installed path of the first such entry, or `runTarget` unchanged when there is none. A link
// that cannot be saved throws Failure.
text createShortcuts(Os& os, TextHandler& handler, const std::vector<ExtractionItem>& extraction,
                     const ShortcutInputs& inputs, text runTarget, LogSink* log = nullptr);

}  // namespace qh::installer

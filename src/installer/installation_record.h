// The installation record: what an install run placed, created and replaced, written when the
// run commits and read by the uninstall, which then removes exactly that and gives back what it
// replaced. It lives beside the uninstaller copy, next to the product's journal, and a later
// install of the product rewrites it (folding in what the earlier one made and the later one
// did not make again).
//
// The uninstall removes a placed file only while its size and CRC are those it was placed with:
// a file changed since is someone's data and stays. Folders and keys go, deepest first, only
// while empty; a value goes back to its old data (or goes, when it was new) only while it still
// holds what the install wrote.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "installer/install_journal.h"
#include "installer/install_log.h"
#include "installer/uninstall_registration.h"
#include "platform/os.h"

namespace qh::installer {

struct RecordedFile {
  text path;
  uint64_t size = 0;
  uint32_t crc = 0;
};

struct RecordedKey {
  RegRoot root = RegRoot::CurrentUser;
  text key;
};

struct RecordedValue {
  RegRoot root = RegRoot::CurrentUser;
  text key, name;
  std::optional<RegValue> before;  // nothing: the install created the value
  std::optional<RegValue> after;   // what the install wrote (as read back); nothing: unknown
};

struct InstallationRecord {
  text product;
  text installFolder;
  bool folderCreated = false;
  text setupType;          // "Full", "Minimal" or "Custom"
  text groups;             // one "1" or "0" per optional group, in order
  text startMenuFolder;
  std::optional<bool> desktopLinks;  // whether desktop links were chosen; nothing: not recorded
  text version;            // the product's version as installed; empty: none recorded
  std::vector<RecordedFile> files;   // links (".lnk") among them
  std::vector<text> folders;         // created, parents before their sub folders
  std::vector<RecordedKey> keys;     // created, parents before their sub keys
  std::vector<RecordedValue> values;
};

std::string formatRecord(const InstallationRecord& record);
// Nothing for a file that is not a record, or one of a later version than this program knows.
std::optional<InstallationRecord> parseRecord(std::string_view contents);
std::optional<InstallationRecord> readRecord(Os& os, const text& path);

// Beside the product's journal: the same name with ".record".
text recordFileName(const text& product);

// What the run knows beside its journal.
struct RecordInputs {
  InstallationRecord header;       // product, folder, flag, type, groups, Start menu folder
  text uninstallerFolder;          // shared by every installation: never the product's own
  text entryKey;                   // the uninstall entry: the entry phase removes it whole
  std::map<text, RecordedFile> placed;             // by path: sizes and CRCs from the archive
  std::vector<PreviousAssociation> associations;   // what each extension opened with before
};

// The record of a run that is about to commit, from its journal's changes. A file whose sum the
// run does not know (the configuration copy, a link) is read back.
InstallationRecord recordOf(Os& os, const std::vector<InstallJournal::Change>& changes, RecordInputs inputs);

// Folds `earlier`, the record of an earlier install of the product, into `record`: what the
// earlier one made and this one did not make again stays the product's. With `sameFolder`
// false only its folders and keys are kept (its files and values have been taken back).
void foldEarlierRecord(InstallationRecord& record, const InstallationRecord& earlier, bool sameFolder);

bool isLinkPath(const text& path);

// What removing an installation by its record left behind.
struct RecordRemoval {
  std::vector<text> kept;   // placed files changed since: kept
  text errorNote;           // the last place that could not be removed or given back
};

// Each returns nothing and notes into `removal`; `os` may be a journal (a move to another
// folder removes the earlier installation inside the new one's transaction).
void giveBackValues(Os& os, const InstallationRecord& record, RecordRemoval& removal, LogSink* log);
// Links (`links` true) or the other files; `step` is called after each file.
void removeRecordedFiles(Os& os, const InstallationRecord& record, bool links, RecordRemoval& removal, LogSink* log,
                         const std::function<void(size_t done, size_t total)>& step = {});
void removeRecordedFolders(Os& os, const InstallationRecord& record, LogSink* log);
void removeRecordedKeys(Os& os, const InstallationRecord& record, LogSink* log);

}  // namespace qh::installer

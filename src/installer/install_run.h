// The install run: everything setup does in the one press of Next that leaves the Summary page.
// It creates the installation folder, extracts the chosen files from setup.qhs, leaves the
// uninstaller behind, writes registry values, associations, the uninstall entry and shortcuts.
//
// The run is a transaction: every change goes through a journal (install_journal.h). A file
// that could replace or meet something already there is written under a temporary name,
// checked and only then moved over its target, and a file it replaces is kept aside until the
// run ends; in a folder the run made itself, a new name is written directly, journaled before
// its first byte. A change that cannot be made (a folder, file, value,
// link or association, the uninstaller copy or the uninstall entry), too little free space, or
// a payload from which nothing can be installed ends the run with a Failure naming the step and
// carrying the system's message, and everything done so far is undone. Only data that does not fit (integer
// data that is not a number, an entry name that cannot be a file name, an association of a
// program type) is noted in the error note, the last note winning, and shown as a warning on
// the Finished page.
//
// The journal is kept on disk in the uninstaller folder while the run works. A run that finds
// the journal of a run of the same product that was killed takes that run back first (or
// finishes its commit); without one, it puts back or removes the copies kept aside and the
// temporary files such a run leaves in the folders it wrote to.
//
// The run asks one question: a file that cannot be replaced (another program holds it) gives
// Retry or Cancel through `askRetry`; without an answerer (a silent run) it is Cancel.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "installer/install_journal.h"
#include "installer/install_log.h"
#include "installer/install_traces.h"
#include "installer/installation_record.h"
#include "installer/setup_config.h"
#include "installer/uninstall_registration.h"
#include "platform/os.h"
#include "shared/text_handler.h"

namespace qh::zip {
class Reader;
}

namespace qh::installer {

class PrefetchedEntries;

// What the wizard hands over when the run starts.
struct InstallRequest {
  text installFolder;                                   // as typed, normally without a final "\"
  text sourceFolder;                                    // holds setup.exe, setup.qhs, ...; ends with "\"
  // setup.ini's file entries by group (0: required), read where the configuration keeps them:
  // it outlives the run, and copies of its lists cost setup.exe their code.
  std::span<const std::vector<InstallEntry>> groupFiles;
  std::array<bool, kOptionalGroups> groupChosen{};      // optional groups 1..10
  text startMenuFolder;
  text setupType;                                       // "Full", "Minimal" or "Custom", for the record
  text version;                                         // the product's, for the record
  bool desktopShortcut = true;
  text progName;
  text setupHeading;
  text publisher;
  std::vector<RegistryLine> registryLines;
  std::span<const AssociationLine> associationLines;     // the configuration's, as groupFiles
  std::array<bool, kAssociationBoxes> associationChosen{};  // ticked and visible
  LogSink* log = nullptr;                               // every step and change; none: no log
  // For the current user only: its own uninstaller folder and an entry that says so. (Where
  // registry data and links go is the Os's business: ScopedOs, scope_decisions.h.)
  bool perUser = false;
  unsigned processors = 0;                              // cores to extract on; 0: this machine's
};

// What the Install page shows while the run works.
struct InstallPageState {
  text status = u"Preparing...";   // under "Current File:"
  int fileProgress = 0;            // 0..100
  int overallProgress = 0;         // 0..100
};

struct InstallOutcome {
  bool folderCreated = false;
  text errorNote;
  std::vector<ExtractionItem> extraction;
  text runTarget = u"Tasks";
  bool failed = false;             // ended early by a Failure, and undone
  text failedStep;                 // the step the run was at, as it showed or logged it
  text failureMessage;             // the system's reason, with the place: what the user is shown
  std::vector<text> notUndone;     // places the undo could not restore (empty: all of them)
};

// True when the archive entry `entryName` is selected by the file-entry name `pattern`: the
// lower-case name up to the first "*" is a prefix; with exactly one "*" and no "." in that
// prefix the text after the "*" (at most its last four characters) must end the entry name.
bool patternSelects(text_view pattern, text_view entryName);

// The archive's entry names in lower case, with the entries ordered by them: the entries a
// pattern selects all begin with its prefix, so they lie side by side in that order.
struct NamesInOrder {
  std::vector<text> lower;      // by entry
  std::vector<size_t> byName;   // the entries, ordered by `lower`
  // The range [first, second) of `byName` whose names begin with `prefix`.
  std::pair<size_t, size_t> withPrefix(const text& prefix) const;
};
NamesInOrder namesInOrder(const zip::Reader& archive);

// Creates `folder` level by level (fields by "\", the first being the drive). Returns true when
// any level was created; throws Failure when a level cannot be.
bool createFolderLevels(Os& os, const text& folder, LogSink* log = nullptr);

// "12.4 MB": bytes in megabytes with one decimal, rounded up so that a need never looks smaller.
text megabytes(uint64_t bytes);

class InstallRun {
 public:
  // The shortest time between two redraws while a file is being written.
  static constexpr uint32_t kRefreshIntervalMs = 50;

  // `refresh` lets a view redraw the Install page between steps without taking window input.
  InstallRun(Os& os, TextHandler& handler, const InstallRequest& request, InstallPageState& page,
             std::function<void()> refresh = {});

  // The whole run, from the installation folder to the shortcuts; never throws (a failure ends
  // it with outcome.failed set, after everything done was undone).
  InstallOutcome run();

  // Asked when a file cannot be replaced, with a message naming it (and the programs holding
  // it); true: try again. Unset: the run gives up at once.
  std::function<bool(const text& message)> askRetry;

  // Per-file progress, called while an entry is being written; redraws at most every
  // kRefreshIntervalMs. The end of every file redraws.
  void OnZipProgressEvent(const ExtractionItem& item, uint64_t bytesWritten);

 private:
  void openPayload(zip::Reader& archive);
  void checkFreeSpace();
  void createInstallFolder();
  void createProgramMenuFolder();
  void selectEntries(const zip::Reader& archive);
  // The archive's entries that one file entry selects, in archive order.
  void selectEntries(const zip::Reader& archive, const NamesInOrder& names, const InstallEntry& entry,
                     std::vector<size_t>& chosen);
  void extractFiles(zip::Reader& archive);
  void extractOne(PrefetchedEntries& archive, const ExtractionItem& item);
  // Whether `target` clashes by case with a file placed earlier; `placedBefore` tells whether
  // exactly this target was placed before.
  bool clashesByCase(const text& target, bool& placedBefore) const;
  void makeSubFolder(const ExtractionItem& item, const text& dest);
  void placeFile(const text& temp, const text& target);
  // The file is in place: the bar, the table of placed names, the log.
  void finishFile(const ExtractionItem& item, const text& target, bool placedBefore);
  void registerEntry(std::vector<PreviousAssociation> previous);
  std::vector<PreviousAssociation> previousAssociations() const;
  // A run of this product that was killed: taken back by its journal, or by the names of what
  // it leaves when it kept none.
  void recoverInterruptedRun();
  void removeLeftovers();
  void startJournal();
  void removeSupersededEntries();
  // The product installed in another folder goes, inside this run's transaction; its folders
  // and keys, empty only once the run has committed, go after it (cleanUpEarlierFolder).
  void removeEarlierInstallation();
  void cleanUpEarlierFolder();
  // An upgrade (or repair, or downgrade) in place: what the earlier installation placed that this
  // run did not place again goes, while it is as it was placed.
  void removeDroppedFiles();
  bool movesFromEarlierFolder() const;
  void noteSums(const zip::Reader& archive);
  void writeRecord(const std::vector<PreviousAssociation>& associations);
  void steps();
  void advanceOverall(const ExtractionItem& item);
  void setStatus(const text& status);
  void refresh();
  uint64_t installedBytes() const;

  InstallJournal journal_;    // every change the run makes, to take back when it fails
  JournalingOs journaled_;    // the machine, its files and registry through journal_
  Os& os_;                    // journaled_, for every call; its machine() only for what is outside the run
  TextHandler& th_;
  const InstallRequest& req_;
  InstallPageState& page_;
  std::function<void()> refresh_;
  text step_;                      // the step the run is at: the last it showed or logged
  uint32_t lastRefresh_ = 0;       // tick count of the last redraw
  InstallOutcome out_;
  double totalSize_ = 0;
  bool startMenuCreated_ = false;
  text startMenu_;                          // the Start menu folder as made safe
  std::optional<RegisteredInstallation> previous_;
  // Targets written so far, to catch case-only clashes, by a key that equal names share.
  std::multimap<text, text> placed_;
  // Folders the run made itself: nothing is in them but what it put there, so a name it has not
  // used is free without asking the system (which on some systems scans the folder for it).
  std::set<text> freshFolders_;
  std::set<text> knownFolders_;             // folders seen to exist (or made) during the run
  text journalPath_;
  bool recoveredByJournal_ = false;
  text recordPath_;
  std::optional<InstallationRecord> earlier_;   // the product's record from before this run
  std::map<text, RecordedFile> sums_;           // placed files by path, with the archive's sums
  size_t ownChangesFrom_ = 0;                   // the journal's first change of this installation
};

}  // namespace qh::installer

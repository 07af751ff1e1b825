// The install run as a transaction. Every change the run makes to the machine is recorded with
// what is needed to take it back: a folder or key that did not exist, a file that did not exist,
// a file that was replaced (kept aside under another name until the run ends), a registry value
// with its old data. When the run fails, undo() takes everything back, newest first; when it
// succeeds, commit() deletes the kept-aside files and forgets the rest.
//
// A change is recorded before it is begun, so that what a step leaves when it fails half-way (a
// file cut short by a full disk, a copy that made an empty file) is taken back with the rest.
// Taking back a change that never happened does nothing: a file that is not there needs no
// deleting, a kept-aside copy that was never made needs no putting back. A change that was
// refused because its place was taken by someone else meanwhile is withdrawn, so the undo
// leaves that place alone.
//
// Kept on disk (keepOnDisk), the journal survives a killed run: the next run of the same product
// finds it (recoverJournal) and takes back what it names, or, when the run had already
// committed, finishes deleting the kept-aside files.
//
// JournalingOs puts the journal between the run and the machine's files and registry: the run
// (and the helpers it calls, which only know an Os) writes through it, and each kind of change
// is recorded in one place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installer/journal_file.h"
#include "platform/os.h"
#include "platform/recording_registry.h"

namespace qh::installer {

class InstallJournal {
 public:
  explicit InstallJournal(Os& os) : os_(os) {}

  // Keeps every record also in the file `path` from now on, unless another run of the product
  // holds that file. Fails when the file cannot be made or written.
  enum class OnDisk { Kept, HeldByAnotherRun };
  Result<OnDisk> keepOnDisk(const text& path, const text& product);

  // Each records a change about to be made. Fails when the record cannot be kept on disk: the
  // change must then not be made.
  Result<> creatingFolder(const text& path);
  Result<> creatingFile(const text& path);
  // `path` is about to be moved to `keptAside` and given a new file.
  Result<> replacingFile(const text& path, const text& keptAside);
  Result<> creatingKey(RegRoot root, const text& key);
  // `before` is the value's data before the write; nothing: there was no such value.
  Result<> writingValue(RegRoot root, const text& key, const text& name, std::optional<RegValue> before);
  Result<> changingAttributes(const text& path, uint32_t before);
  // The change recorded last was not made, and its place is not the run's to take back.
  void withdraw();

  // Takes every recorded change back, newest first. Returns the places that could not be
  // restored (empty when the machine is as it was). A journal on disk then keeps only those,
  // for the next run to try again (unless `keepWhatIsLeft` is false), and goes otherwise.
  std::vector<text> undo(bool keepWhatIsLeft = true);
  // The run succeeded: the kept-aside files go. Returns those that could not be deleted (a
  // program still running from one of them); they stay where they are, and a journal on disk
  // stays with them (unless `keepWhatIsLeft` is false) so that the next run deletes them.
  std::vector<text> commit(bool keepWhatIsLeft = true);

  bool empty() const { return changes_.empty(); }

  // What a run found of an earlier run of the same product that never ended.
  struct Recovery {
    enum class Status { NoJournal, Busy, RolledBack, Finished } status = Status::NoJournal;
    std::vector<text> notRestored;
  };
  // The journal at `path` left by a run that was killed: taken back when that run had not
  // committed, its commit finished when it had, and deleted. Busy: a run still holds it. A file
  // that is not a journal counts as none.
  static Recovery recover(Os& os, const text& path);

  enum class Kind { Folder, File, ReplacedFile, Key, Value, Attributes };
  struct Change {
    Change(Kind kind, RegRoot root = RegRoot::CurrentUser, text path = {}, text detail = {},
           std::optional<RegValue> before = std::nullopt)
        : kind(kind), root(root), path(std::move(path)), detail(std::move(detail)), before(std::move(before)) {}
    Kind kind;
    RegRoot root = RegRoot::CurrentUser;
    text path;                     // folder, file or key
    text detail;                   // kept-aside file, or value name
    std::optional<RegValue> before;
    uint32_t attributes = 0;
  };
  // What the run has changed so far, oldest first: when it commits, what the installation
  // consists of.
  const std::vector<Change>& changes() const { return changes_; }

 private:
  Result<> record(Change change);
  // Why a record could not be kept in the file at `path`.
  static Error cannotWrite(const text& path, const text& reason);
  bool undoOne(const Change& change);
  // The folder that holds the journal's file (empty when none), which can only go after it.
  text journalFolder() const;
  bool holdsJournal(const Change& change) const;

  static std::string format(const Change& change);
  static std::optional<Change> parse(const std::string& line);
  std::string header() const;

  Os& os_;
  std::vector<Change> changes_;
  JournalFile file_;
  text path_, product_;
};

// The pieces of a journal line, which the installation record shares: a field is UTF-8 with
// "%", tab and line ends written as %XX; fields are joined by tabs.
std::string journalField(const text& value);
text journalText(const std::string& field);
std::vector<std::string> journalFields(const std::string& line);
// A place a journal may name: a full path on a drive or a share, climbing nowhere.
bool isFullPath(const text& path);
// A value's type and data as two fields ("none" and nothing for no value), and back.
std::string formatRegValue(const std::optional<RegValue>& value);
bool parseRegValue(const std::string& type, const std::string& data, std::optional<RegValue>& value);

// The name of the journal file of the product named `product`: the letters and digits of its
// name, for whoever looks into the folder, and a hash of the whole name, so that two products
// never share one.
text journalFileName(const text& product);

// A free name beside `path` under which the file there can wait until the run ends.
text keptAsideName(FileSystem& files, const text& path);

// The machine with `journal` in front of its files and registry: every change made through
// them is recorded before it is passed on. A file that would be overwritten or deleted is first
// moved aside; a value's old data is read before it is written. Moves are recorded by their
// target only: the run moves nothing but files it wrote itself. Reading, the shell, the clock and
// what the install run never does (removing folders and key trees, recycling) or what leaves
// nothing behind go to the machine unchanged.
class JournalingOs final : public ForwardingOs {
 public:
  JournalingOs(Os& os, InstallJournal& journal) : ForwardingOs(os), os_(os), journal_(journal) {}

  Result<> createDir(const text& path) override;
  Result<> deleteFile(const text& path) override;
  Result<> copyFile(const text& from, const text& to, bool failIfExists) override;
  Result<> moveFile(const text& from, const text& to) override;
  // A file the caller is about to create itself at a name that is free (the ZIP reader writes
  // past any Os): recorded, so that an undo deletes it or what a failure left of it. Fails when
  // the record cannot be kept.
  Result<> creatingFile(const text& path);
  // The file announced by creatingFile was not made because another program took the name.
  void notCreated() { journal_.withdraw(); }
  Result<> writeFile(const text& path, std::string_view bytes) override;
  Result<> setAttributes(const text& path, uint32_t attributes) override;
  Result<> createLink(const Link& link) override;
  Result<> regCreateKey(RegRoot root, const text& key) override;
  Result<> regWriteString(RegRoot root, const text& key, const text& name, const text& value) override;
  Result<> regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) override;
  Result<> regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) override;
  Result<> regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) override;
  Result<> regDeleteValue(RegRoot root, const text& key, const text& name) override;

 private:
  // Before a file is written at `path`: recorded, and a file already there moved aside, so the
  // journal can give it back. The name it waits under (empty when there was none).
  Result<text> setAside(const text& path);
  // After the write: when it failed, the file from before is put back where it can be.
  Result<> settle(const text& path, const Result<text>& aside, Result<> written);
  Result<> recordMissingKeys(RegRoot root, const text& key);
  std::optional<RegValue> currentValue(RegRoot root, const text& key, const text& name);
  // A value about to be written, and the write's result afterwards.
  Result<> recordValue(RegRoot root, const text& key, const text& name);
  Result<> settleValue(Result<> written);

  Os& os_;
  InstallJournal& journal_;
};

}  // namespace qh::installer

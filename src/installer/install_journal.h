// The install run as a transaction. Every change the run makes to the machine is recorded as it
// is made, with what is needed to take it back: a folder or key that did not exist, a file that
// did not exist, a file that was replaced (kept aside under another name until the run ends), a
// registry value with its old data. When the run fails, undo() takes everything back, newest
// first; when it succeeds, commit() deletes the kept-aside files and forgets the rest.
//
// JournalingOs puts the journal between the run and the machine: the run (and the helpers it
// calls, which only know an Os) writes through it, and each kind of change is recorded in one
// place.
#pragma once

#include <optional>
#include <vector>

#include "platform/os.h"
#include "platform/recording_registry.h"

namespace qh::installer {

class InstallJournal {
 public:
  explicit InstallJournal(Os& os) : os_(os) {}

  void folderCreated(const text& path);
  void fileCreated(const text& path);
  // `path` now holds a new file; what was there before waits at `keptAside`.
  void fileReplaced(const text& path, const text& keptAside);
  void keyCreated(RegRoot root, const text& key);
  // `before` is the value's data before the write; nothing: there was no such value.
  void valueWritten(RegRoot root, const text& key, const text& name, std::optional<RegValue> before);
  void attributesChanged(const text& path, uint32_t before);

  // Takes every recorded change back, newest first. Returns the places that could not be
  // restored (empty when the machine is as it was).
  std::vector<text> undo();
  // The run succeeded: the kept-aside files go. Returns those that could not be deleted (a
  // program still running from one of them); they stay where they are.
  std::vector<text> commit();

  bool empty() const { return changes_.empty(); }

 private:
  enum class Kind { Folder, File, ReplacedFile, Key, Value, Attributes };
  struct Change {
    Kind kind;
    RegRoot root = RegRoot::CurrentUser;
    text path;                     // folder, file or key
    text detail;                   // kept-aside file, or value name
    std::optional<RegValue> before;
    uint32_t attributes = 0;
  };
  bool undoOne(const Change& change);

  Os& os_;
  std::vector<Change> changes_;
};

// A free name beside `path` under which the file there can wait until the run ends.
text keptAsideName(Os& os, const text& path);

// An Os that records in `journal` every change made through it before passing it on. A file
// that would be overwritten or deleted is first moved aside; a value's old data is read before
// it is written. Moves are recorded by their target only: the run moves nothing but files it
// wrote itself.
class JournalingOs : public Os {
 public:
  JournalingOs(Os& os, InstallJournal& journal) : os_(os), journal_(journal) {}

  bool createDir(const text& path) override;
  bool deleteFile(const text& path) override;
  bool copyFile(const text& from, const text& to, bool failIfExists) override;
  bool moveFile(const text& from, const text& to) override;
  // A file the caller created itself at a name that was free (the ZIP reader writes past any
  // Os): recorded, so that an undo deletes it.
  void fileCreated(const text& path) { journal_.fileCreated(path); }
  bool writeFile(const text& path, std::string_view bytes) override;
  bool setAttributes(const text& path, uint32_t attributes) override;
  bool createLink(const Link& link) override;
  bool regCreateKey(RegRoot root, const text& key) override;
  bool regWriteString(RegRoot root, const text& key, const text& name, const text& value) override;
  bool regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) override;
  bool regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) override;
  bool regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) override;
  bool regDeleteValue(RegRoot root, const text& key, const text& name) override;

  // Passed on unchanged: reading, and what the install run never does (removing folders and
  // key trees, recycling) or what leaves nothing behind.
  bool fileExists(const text& path) override { return os_.fileExists(path); }
  bool dirExists(const text& path) override { return os_.dirExists(path); }
  bool removeDir(const text& path) override { return os_.removeDir(path); }
  bool readFile(const text& path, std::string& bytes) override { return os_.readFile(path, bytes); }
  std::optional<uint64_t> fileSize(const text& path) override { return os_.fileSize(path); }
  std::optional<uint32_t> getAttributes(const text& path) override { return os_.getAttributes(path); }
  std::vector<DirEntry> listDir(const text& folder, const text& mask) override { return os_.listDir(folder, mask); }
  std::vector<Drive> drives() override { return os_.drives(); }
  bool recycle(const text& path) override { return os_.recycle(path); }
  std::optional<uint64_t> freeSpace(const text& path) override { return os_.freeSpace(path); }
  std::vector<text> programsUsing(const text& path) override { return os_.programsUsing(path); }
  native_path nativePath(const text& path) override { return os_.nativePath(path); }
  text exeFolder() override { return os_.exeFolder(); }
  bool regKeyExists(RegRoot root, const text& key) override { return os_.regKeyExists(root, key); }
  std::optional<text> regReadString(RegRoot root, const text& key, const text& name) override {
    return os_.regReadString(root, key, name);
  }
  std::optional<uint32_t> regReadDword(RegRoot root, const text& key, const text& name) override {
    return os_.regReadDword(root, key, name);
  }
  std::vector<text> regSubKeys(RegRoot root, const text& key) override { return os_.regSubKeys(root, key); }
  bool regDeleteKeyTree(RegRoot root, const text& key) override { return os_.regDeleteKeyTree(root, key); }
  bool regDeleteEmptyKey(RegRoot root, const text& key) override { return os_.regDeleteEmptyKey(root, key); }
  text shellFolder(int csidl) override { return os_.shellFolder(csidl); }
  std::optional<text> getEnv(const text& name) override { return os_.getEnv(name); }
  bool setEnv(const text& name, const std::optional<text>& value) override { return os_.setEnv(name, value); }
  text tempPath() override { return os_.tempPath(); }
  ShellResult shellExecute(const ShellRequest& request) override { return os_.shellExecute(request); }
  ShellResult startProcess(const text& commandLine, const text& directory, bool wait) override {
    return os_.startProcess(commandLine, directory, wait);
  }
  HttpResponse httpGet(const HttpRequest& request) override { return os_.httpGet(request); }
  uint32_t tickCount() override { return os_.tickCount(); }
  bool waitForInput(uint32_t ms) override { return os_.waitForInput(ms); }
  void processMessages() override { os_.processMessages(); }
  bool restoreWindow(const text& title) override { return os_.restoreWindow(title); }
  text lastError() override { return lastError_.empty() ? os_.lastError() : lastError_; }

 private:
  // Runs `write` on `path`: a file already there is moved aside first (and back when the write
  // fails), so the journal can give it back.
  template <typename Write>
  bool replacing(const text& path, Write write);
  void recordMissingKeys(RegRoot root, const text& key);
  std::optional<RegValue> currentValue(RegRoot root, const text& key, const text& name);
  template <typename Write>
  bool writingValue(RegRoot root, const text& key, const text& name, Write write);

  Os& os_;
  InstallJournal& journal_;
  text lastError_;
};

}  // namespace qh::installer

#include "installer/install_journal.h"

namespace qh::installer {

// ---- the journal --------------------------------------------------------------------------------

void InstallJournal::folderCreated(const text& path) { changes_.push_back({Kind::Folder, {}, path}); }

void InstallJournal::fileCreated(const text& path) { changes_.push_back({Kind::File, {}, path}); }

void InstallJournal::fileReplaced(const text& path, const text& keptAside) {
  changes_.push_back({Kind::ReplacedFile, {}, path, keptAside});
}

void InstallJournal::keyCreated(RegRoot root, const text& key) { changes_.push_back({Kind::Key, root, key}); }

void InstallJournal::valueWritten(RegRoot root, const text& key, const text& name, std::optional<RegValue> before) {
  changes_.push_back({Kind::Value, root, key, name, std::move(before)});
}

void InstallJournal::attributesChanged(const text& path, uint32_t before) {
  Change change{Kind::Attributes, {}, path};
  change.attributes = before;
  changes_.push_back(std::move(change));
}

bool InstallJournal::undoOne(const Change& c) {
  switch (c.kind) {
    case Kind::Folder:
      // Everything the run put inside has gone by now; anything left is not the run's to take.
      return os_.removeDir(c.path);
    case Kind::File:
      return !os_.fileExists(c.path) || os_.deleteFile(c.path);
    case Kind::ReplacedFile:
      if (os_.fileExists(c.path) && !os_.deleteFile(c.path)) return false;
      return os_.moveFile(c.detail, c.path);
    case Kind::Key:
      return os_.regDeleteEmptyKey(c.root, c.path) || !os_.regKeyExists(c.root, c.path);
    case Kind::Value:
      if (!c.before) return os_.regDeleteValue(c.root, c.path, c.detail) || !os_.regKeyExists(c.root, c.path);
      switch (c.before->type) {
        case RegValue::Type::String: return os_.regWriteString(c.root, c.path, c.detail, c.before->str);
        case RegValue::Type::ExpandString: return os_.regWriteExpandString(c.root, c.path, c.detail, c.before->str);
        case RegValue::Type::Dword: return os_.regWriteDword(c.root, c.path, c.detail, c.before->dword);
        case RegValue::Type::Binary: return os_.regWriteBinary(c.root, c.path, c.detail, c.before->binary);
      }
      return false;
    case Kind::Attributes:
      return os_.setAttributes(c.path, c.attributes);
  }
  return false;
}

std::vector<text> InstallJournal::undo() {
  std::vector<text> left;
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
    if (!undoOne(*it)) left.push_back(it->kind == Kind::Key || it->kind == Kind::Value
                                          ? regRootName(it->root) + u"\\" + it->path
                                          : it->path);
  changes_.clear();
  return left;
}

std::vector<text> InstallJournal::commit() {
  std::vector<text> left;
  for (const Change& c : changes_)
    if (c.kind == Kind::ReplacedFile && os_.fileExists(c.detail) && !os_.deleteFile(c.detail)) left.push_back(c.detail);
  changes_.clear();
  return left;
}

text keptAsideName(Os& os, const text& path) {
  // Beside the file, so the move is a rename on the same volume and cannot run out of space.
  text name = path + u".qhold";
  for (int n = 2; os.fileExists(name) || os.dirExists(name); ++n) name = path + u".qhold" + toText(n);
  return name;
}

// ---- the journaling Os --------------------------------------------------------------------------

template <typename Write>
bool JournalingOs::replacing(const text& path, Write write) {
  lastError_.clear();
  if (!os_.fileExists(path)) {
    if (!write()) return false;
    journal_.fileCreated(path);
    return true;
  }
  const text aside = keptAsideName(os_, path);
  if (!os_.moveFile(path, aside)) return false;  // held by another program, most often
  if (!write()) {
    lastError_ = os_.lastError();
    // Not back yet: the undo tries again.
    if (!os_.moveFile(aside, path)) journal_.fileReplaced(path, aside);
    return false;
  }
  journal_.fileReplaced(path, aside);
  return true;
}

bool JournalingOs::createDir(const text& path) {
  lastError_.clear();
  if (os_.dirExists(path)) return true;
  if (!os_.createDir(path)) return false;
  journal_.folderCreated(path);
  return true;
}

bool JournalingOs::deleteFile(const text& path) {
  lastError_.clear();
  if (!os_.fileExists(path)) return os_.deleteFile(path);
  const text aside = keptAsideName(os_, path);
  if (!os_.moveFile(path, aside)) return false;
  journal_.fileReplaced(path, aside);
  return true;
}

bool JournalingOs::copyFile(const text& from, const text& to, bool failIfExists) {
  if (failIfExists && os_.fileExists(to)) return os_.copyFile(from, to, true);
  return replacing(to, [&] { return os_.copyFile(from, to, true); });
}

bool JournalingOs::moveFile(const text& from, const text& to) {
  return replacing(to, [&] { return os_.moveFile(from, to); });
}

bool JournalingOs::writeFile(const text& path, std::string_view bytes) {
  return replacing(path, [&] { return os_.writeFile(path, bytes); });
}

bool JournalingOs::createLink(const Link& link) {
  return replacing(link.linkPath, [&] { return os_.createLink(link); });
}

bool JournalingOs::setAttributes(const text& path, uint32_t attributes) {
  lastError_.clear();
  const std::optional<uint32_t> before = os_.getAttributes(path);
  if (!os_.setAttributes(path, attributes)) return false;
  if (before) journal_.attributesChanged(path, *before & ~attr::Directory);
  return true;
}

void JournalingOs::recordMissingKeys(RegRoot root, const text& key) {
  if (os_.regKeyExists(root, key)) return;
  // Every missing level, from the top: undone newest first, the deepest goes first.
  text path;
  bool missing = false;
  size_t from = 0;
  while (from <= key.size()) {
    const size_t at = std::min(key.find(u'\\', from), key.size());
    path = key.substr(0, at);
    if (at > from && (missing || !os_.regKeyExists(root, path))) {
      missing = true;
      journal_.keyCreated(root, path);
    }
    from = at + 1;
  }
}

bool JournalingOs::regCreateKey(RegRoot root, const text& key) {
  lastError_.clear();
  if (os_.regKeyExists(root, key)) return true;
  // Recorded before the call: a key made only in part still has its new levels taken back.
  recordMissingKeys(root, key);
  return os_.regCreateKey(root, key);
}

std::optional<RegValue> JournalingOs::currentValue(RegRoot root, const text& key, const text& name) {
  if (std::optional<text> s = os_.regReadString(root, key, name)) return RegValue{RegValue::Type::String, *s};
  if (std::optional<uint32_t> d = os_.regReadDword(root, key, name)) {
    RegValue v;
    v.type = RegValue::Type::Dword;
    v.dword = *d;
    return v;
  }
  return std::nullopt;
}

template <typename Write>
bool JournalingOs::writingValue(RegRoot root, const text& key, const text& name, Write write) {
  lastError_.clear();
  recordMissingKeys(root, key);
  std::optional<RegValue> before = currentValue(root, key, name);
  if (!write()) return false;
  journal_.valueWritten(root, key, name, std::move(before));
  return true;
}

bool JournalingOs::regWriteString(RegRoot root, const text& key, const text& name, const text& value) {
  return writingValue(root, key, name, [&] { return os_.regWriteString(root, key, name, value); });
}

bool JournalingOs::regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) {
  return writingValue(root, key, name, [&] { return os_.regWriteExpandString(root, key, name, value); });
}

bool JournalingOs::regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) {
  return writingValue(root, key, name, [&] { return os_.regWriteDword(root, key, name, value); });
}

bool JournalingOs::regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) {
  return writingValue(root, key, name, [&] { return os_.regWriteBinary(root, key, name, value); });
}

bool JournalingOs::regDeleteValue(RegRoot root, const text& key, const text& name) {
  lastError_.clear();
  std::optional<RegValue> before = currentValue(root, key, name);
  if (!os_.regDeleteValue(root, key, name)) return false;
  if (before) journal_.valueWritten(root, key, name, std::move(before));
  return true;
}

}  // namespace qh::installer

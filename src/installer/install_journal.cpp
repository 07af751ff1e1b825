/*
 * Records each change an installation run makes to folders, files, attributes and registry keys
 * and values, so that a failed or killed run can be taken back. JournalingOs wraps an Os. It
 * records each change in InstallJournal before making it, and withdraws the record when the change
 * fails. After keepOnDisk, InstallJournal also appends each record as one tab-separated line to a
 * file. undo replays the records newest first, while commit deletes the old files that were kept
 * aside. recover reads the file left by a killed run, replays its withdrawn and committed markers,
 * and then either finishes that run or takes it back.
 */
#include "installer/install_journal.h"

#include <algorithm>
#include <string>

#include "installer/uninstall_registration.h"

namespace qh::installer {

// ---- the journal --------------------------------------------------------------------------------

namespace {

// Must be the first line of the file; recover leaves alone any file whose first line differs.
constexpr char kHeader[] = "[Heron Installer Journal v1]";
// Marker lines: withdrawn cancels the record just before it, and committed tells recover to finish
// the run instead of taking it back.
constexpr char kWithdrawn[] = "withdrawn";
constexpr char kCommitted[] = "committed";

}  // namespace

// One field of a record: UTF-8, with the characters that end fields and lines written as %XX.
std::string journalField(const text& value) {
  std::string out;
  for (char c : toUtf8(value)) {
    // Only '%' and the separators of fields and lines are escaped, so '%' becomes "%25" and a tab
    // becomes "%09". Every other byte, UTF-8 sequences included, passes unchanged.
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[(unsigned char)c >> 4];
      out += hex[(unsigned char)c & 15];
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string unescapedBytes(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it. Otherwise it is kept as it is, so "%4"
    // at the end of a field or "%zz" comes through unchanged.
    const int high = field[i] == '%' && i + 2 < field.size() ? hexDigit(field[i + 1]) : -1;
    const int low = high >= 0 ? hexDigit(field[i + 2]) : -1;
    if (low < 0) {
      out += field[i];
      continue;
    }
    // For "%0A" this gives 0*16+10, a line feed, and i then skips both digits.
    out += char(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

// Undoes journalField: the escapes are decoded first, then the bytes are read as UTF-8.
text journalText(const std::string& field) { return fromUtf8(unescapedBytes(field)); }

namespace {

// Two upper-case digits per byte, used for binary registry data.
std::string hexOf(const std::string& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Appends to bytes instead of replacing them. An odd number of digits, or any character that is
// not a hex digit, gives false.
bool bytesOfHex(const std::string& digits, std::string& bytes) {
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = hexDigit(digits[i]), low = hexDigit(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += char(high * 16 + low);
  }
  return true;
}

}  // namespace

// Splits at every tab and keeps empty fields: "a\t\tb" gives three fields and an empty line gives
// one, so f[0] always exists in parse.
std::vector<std::string> journalFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

// A journal is read by a run with administrator rights; whatever it holds must not lead it
// elsewhere.
bool isFullPath(const text& path) {
  // OR-ing with 0x20 folds ASCII upper case to lower, so "C:\" and "c:\" both count as a drive.
  const bool drive = path.size() >= 3 && ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z') && path[1] == u':' &&
                     path[2] == u'\\';
  // A share starts with two backslashes; the "\\?" and "\\." prefixes are refused.
  const bool share = path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\' && path[2] != u'?' && path[2] != u'.';
  if (!drive && !share) return false;
  size_t from = 0;
  // Both '\' and '/' count as separators, and any piece that is exactly ".." refuses the path, so
  // "C:\a\..\b" fails.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != u'\\' && path[i] != u'/') continue;
    if (path.compare(from, i - from, u"..") == 0) return false;
    from = i + 1;
  }
  return true;
}

namespace {

bool parseNumber(const std::string& digits, uint32_t& value) {
  // Ten digits at most keeps n within 64 bits, so the range check below is exact. "4294967296" has
  // ten digits and still fails.
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t n = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return false;
    n = n * 10 + uint64_t(d - '0');
  }
  value = uint32_t(n);
  return n <= 0xFFFFFFFFu;
}

}  // namespace

std::string formatRegValue(const std::optional<RegValue>& v) {
  // Indexed by RegValue::Type, so the order must follow that enum. Each entry ends with a tab, so
  // a value line always has both a type field and a data field, and "none" leaves the data field
  // empty.
  static const char* const types[] = {"string\t", "expand\t", "dword\t", "binary\t"};
  if (!v) return "none\t";
  const std::string type = types[int(v->type)];
  if (v->type == RegValue::Type::Dword) return type + toUtf8(toText((long long)v->dword));
  if (v->type == RegValue::Type::Binary) return type + hexOf(v->binary);
  return type + journalField(v->str);
}

// The inverse of formatRegValue: DWORDs are decimal, binary data is hex pairs, and strings use the
// journal escaping. value stays empty on every failure as well as for "none".
bool parseRegValue(const std::string& type, const std::string& data, std::optional<RegValue>& value) {
  value.reset();
  if (type == "none") return true;
  RegValue v;
  if (type == "string" || type == "expand") {
    v.type = type == "string" ? RegValue::Type::String : RegValue::Type::ExpandString;
    v.str = journalText(data);
  } else if (type == "dword") {
    v.type = RegValue::Type::Dword;
    if (!parseNumber(data, v.dword)) return false;
  } else if (type == "binary") {
    v.type = RegValue::Type::Binary;
    if (!bytesOfHex(data, v.binary)) return false;
  } else {
    return false;
  }
  value = std::move(v);
  return true;
}

std::string InstallJournal::header() const {
  // Two lines: the header, then Product= with the product escaped like any field.
  return std::string(kHeader) + "\r\nProduct=" + journalField(product_) + "\r\n";
}

std::string InstallJournal::format(const Change& c) {
  // Indexed by Kind in the order of its members. A line holds the tag, the root for keys and
  // values, the path, the detail for replaced files and values, the attributes number, and the
  // value before. A value line therefore has six fields, as parse expects.
  static const char* const tags[] = {"folder", "file", "replaced", "key", "value", "attributes"};
  std::string line = tags[int(c.kind)];
  auto field = [&line](const std::string& value) {
    line += '\t';
    line += value;
  };
  if (c.kind == Kind::Key || c.kind == Kind::Value) field(toUtf8(regRootName(c.root)));
  field(journalField(c.path));
  if (c.kind == Kind::ReplacedFile || c.kind == Kind::Value) field(journalField(c.detail));
  if (c.kind == Kind::Attributes) field(toUtf8(toText((long long)c.attributes)));
  if (c.kind == Kind::Value) field(formatRegValue(c.before));
  line += "\r\n";
  return line;
}

// Each tag needs its exact field count and valid parts; otherwise the result is nullopt and
// recover skips the line. File paths must pass isFullPath, while registry paths need only be
// non-empty.
std::optional<InstallJournal::Change> InstallJournal::parse(const std::string& line) {
  const std::vector<std::string> f = journalFields(line);
  const std::string& tag = f[0];
  Change c{Kind::Folder};
  // Sets c.root only when the name is known; false makes the whole record fail.
  auto root = [&](const std::string& name) {
    const std::optional<RegRoot> r = regRootFromName(fromUtf8(name));
    if (r) c.root = *r;
    return r.has_value();
  };
  if ((tag == "folder" || tag == "file") && f.size() == 2) {
    c.kind = tag == "folder" ? Kind::Folder : Kind::File;
    c.path = journalText(f[1]);
    return isFullPath(c.path) ? std::optional<Change>(c) : std::nullopt;
  }
  if (tag == "replaced" && f.size() == 3) {
    c.kind = Kind::ReplacedFile;
    c.path = journalText(f[1]);
    c.detail = journalText(f[2]);
    return isFullPath(c.path) && isFullPath(c.detail) ? std::optional<Change>(c) : std::nullopt;
  }
  if (tag == "key" && f.size() == 3 && root(f[1])) {
    c.kind = Kind::Key;
    c.path = journalText(f[2]);
    return c.path.empty() ? std::nullopt : std::optional<Change>(c);
  }
  if (tag == "value" && f.size() == 6 && root(f[1])) {
    c.kind = Kind::Value;
    c.path = journalText(f[2]);
    c.detail = journalText(f[3]);
    if (!parseRegValue(f[4], f[5], c.before)) return std::nullopt;
    return c.path.empty() ? std::nullopt : std::optional<Change>(c);
  }
  if (tag == "attributes" && f.size() == 3) {
    c.kind = Kind::Attributes;
    c.path = journalText(f[1]);
    return isFullPath(c.path) && parseNumber(f[2], c.attributes) ? std::optional<Change>(c) : std::nullopt;
  }
  return std::nullopt;
}

Error InstallJournal::cannotWrite(const text& path, const text& reason) {
  return Error{u"The installation's journal cannot be written: " + reason + u"\r\n" + path};
}

// Writes the header and every change recorded so far in one append, so records made before the
// journal reached the disk are kept. Later records are appended one by one by record. path_ is set
// only once the file has been written.
Result<InstallJournal::OnDisk> InstallJournal::keepOnDisk(const text& path, const text& product) {
  product_ = product;
  const Result<JournalFile::Hold> held = file_.create(os_.nativePath(path));
  if (!held) return cannotWrite(path, held.error());
  if (*held == JournalFile::Hold::HeldElsewhere) return OnDisk::HeldByAnotherRun;
  std::string all = header();
  for (const Change& c : changes_) all += format(c);
  if (Result<> written = file_.append(all); !written) {
    (void)file_.remove();  // what the file holds is not a journal yet
    return cannotWrite(path, written.error());
  }
  path_ = path;
  return OnDisk::Kept;
}

// Writes to the file before adding to memory. When the append fails, the change is recorded
// nowhere, and JournalingOs returns without making it.
Result<> InstallJournal::record(Change change) {
  if (file_.isOpen()) {
    if (Result<> written = file_.append(format(change)); !written) return cannotWrite(path_, written.error());
  }
  changes_.push_back(std::move(change));
  return {};
}

Result<> InstallJournal::creatingFolder(const text& path) { return record({Kind::Folder, {}, path}); }

Result<> InstallJournal::creatingFile(const text& path) { return record({Kind::File, {}, path}); }

Result<> InstallJournal::replacingFile(const text& path, const text& keptAside) {
  return record({Kind::ReplacedFile, {}, path, keptAside});
}

Result<> InstallJournal::creatingKey(RegRoot root, const text& key) { return record({Kind::Key, root, key}); }

Result<> InstallJournal::writingValue(RegRoot root, const text& key, const text& name, std::optional<RegValue> before) {
  return record({Kind::Value, root, key, name, std::move(before)});
}

Result<> InstallJournal::changingAttributes(const text& path, uint32_t before) {
  Change change{Kind::Attributes, {}, path};
  change.attributes = before;
  return record(std::move(change));
}

// Drops the newest record. On disk it appends a withdrawn line instead of rewriting the file, and
// recover replays that by dropping the record read just before. A failed append is ignored.
void InstallJournal::withdraw() {
  if (changes_.empty()) return;
  changes_.pop_back();
  if (file_.isOpen()) (void)file_.append(std::string(kWithdrawn) + "\r\n");
}

// The text before the last backslash of the journal's path, or empty when there is none.
text InstallJournal::journalFolder() const {
  const size_t cut = path_.find_last_of(u'\\');
  return cut == text::npos ? text() : path_.substr(0, cut);
}

// A folder record for the folder holding the journal file itself, which cannot be taken away while
// the journal is still in it.
bool InstallJournal::holdsJournal(const Change& c) const {
  return c.kind == Kind::Folder && !path_.empty() && sameFolder(c.path, journalFolder());
}

bool InstallJournal::undoOne(const Change& c) {
  // Each step also holds when the change was recorded and never made, or made only in part.
  switch (c.kind) {
    case Kind::Folder:
      // Everything the run put inside has gone by now; anything left is not the run's to take.
      return !os_.dirExists(c.path) || os_.removeDir(c.path);
    case Kind::File:
      return !os_.fileExists(c.path) || os_.deleteFile(c.path);
    case Kind::ReplacedFile:
      // Never moved aside: what is there is still the file from before.
      if (!os_.fileExists(c.detail)) return true;
      // The file now at path goes first; if it cannot be deleted, the kept file stays aside for a
      // later try.
      if (os_.fileExists(c.path) && !os_.deleteFile(c.path)) return false;
      return os_.moveFile(c.detail, c.path).ok();
    case Kind::Key:
      // Only a key with nothing in it is deleted; a key already gone also counts as done.
      return os_.regDeleteEmptyKey(c.root, c.path) || !os_.regKeyExists(c.root, c.path);
    case Kind::Value:
      // The value was new: success when it is deleted, when its key is gone, or when neither a
      // string nor a DWORD of that name can be read.
      if (!c.before)
        return os_.regDeleteValue(c.root, c.path, c.detail) || !os_.regKeyExists(c.root, c.path) ||
               (!os_.regReadString(c.root, c.path, c.detail) && !os_.regReadDword(c.root, c.path, c.detail));
      switch (c.before->type) {
        case RegValue::Type::String: return os_.regWriteString(c.root, c.path, c.detail, c.before->str).ok();
        case RegValue::Type::ExpandString:
          return os_.regWriteExpandString(c.root, c.path, c.detail, c.before->str).ok();
        case RegValue::Type::Dword: return os_.regWriteDword(c.root, c.path, c.detail, c.before->dword).ok();
        case RegValue::Type::Binary: return os_.regWriteBinary(c.root, c.path, c.detail, c.before->binary).ok();
      }
      return false;
    case Kind::Attributes:
      // Restored only when something is still at the path; otherwise there is nothing to restore.
      return (!os_.fileExists(c.path) && !os_.dirExists(c.path)) || os_.setAttributes(c.path, c.attributes);
  }
  return false;
}

// Walks the records newest first, so a file goes before its folder and a deeper key before its
// parent. Folder records for the journal's own folder wait until the journal file is gone.
// Failures are collected in left, in the form root\key for registry records.
std::vector<text> InstallJournal::undo(bool keepWhatIsLeft) {
  std::vector<text> left;
  std::vector<Change> failed, afterJournal;
  // Changes are moved out: the list is cleared below.
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
    if (holdsJournal(*it)) {
      afterJournal.push_back(std::move(*it));
    } else if (!undoOne(*it)) {
      left.push_back(it->kind == Kind::Key || it->kind == Kind::Value ? regRootName(it->root) + u"\\" + it->path
                                                                      : it->path);
      failed.push_back(std::move(*it));
    }
  }
  changes_.clear();
  // When keepWhatIsLeft is set and something failed, the journal is rewritten to hold only the
  // postponed folder records and the failed ones. failed is newest first, so it is written
  // backwards to restore the recorded order. The journal's folder is left in place.
  if (file_.isOpen() && !failed.empty() && keepWhatIsLeft) {
    // Only what is still to be put right, for the next run of the product to try again.
    std::string rest = header();
    for (const Change& c : afterJournal) rest += format(c);
    for (auto it = failed.rbegin(); it != failed.rend(); ++it) rest += format(*it);
    (void)file_.rewrite(rest);  // the caller reports `left` either way
    file_.close();
    return left;
  }
  // If the journal file cannot be removed, its folder cannot go either, so the postponed records
  // stay undone.
  if (file_.isOpen() && !file_.remove()) return left;
  for (const Change& c : afterJournal)
    if (!undoOne(c)) left.push_back(c.path);
  return left;
}

// Keeps the new files and deletes only the old ones kept aside. Kept files that cannot be deleted
// are returned. With keepWhatIsLeft they also keep the journal, which now ends in committed, so
// the next run's recover finishes them.
std::vector<text> InstallJournal::commit(bool keepWhatIsLeft) {
  // From here on a killed run is finished by the next one, never taken back: some of the files
  // kept aside may be gone already.
  if (file_.isOpen()) (void)file_.append(std::string(kCommitted) + "\r\n");
  std::vector<text> left;
  for (const Change& c : changes_)
    if (c.kind == Kind::ReplacedFile && os_.fileExists(c.detail) && !os_.deleteFile(c.detail)) left.push_back(c.detail);
  changes_.clear();
  if (left.empty() || !keepWhatIsLeft) (void)file_.remove();
  file_.close();
  return left;
}

// The status keeps its default when no journal exists or none can be opened, and becomes Busy when
// another run holds the file.
InstallJournal::Recovery InstallJournal::recover(Os& os, const text& path) {
  Recovery recovery;
  InstallJournal journal(os);
  std::string contents;
  const Result<JournalFile::Hold> held = journal.file_.openExisting(os.nativePath(path), contents);
  if (!held) return recovery;  // none there, or none this run can take on
  if (*held == JournalFile::Hold::HeldElsewhere) {
    recovery.status = Recovery::Status::Busy;
    return recovery;
  }
  // Records end with a line feed; a last line without one was cut short by the kill, and the
  // change it announced was never begun.
  bool committed = false, isJournal = false;
  size_t from = 0;
  // Only lines that end in a line feed are read; anything after the last one is ignored.
  for (size_t end; (end = contents.find('\n', from)) != std::string::npos; from = end + 1) {
    std::string line = contents.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!isJournal) {
      // The first complete line must be the header; anything else stops the reading and isJournal
      // stays false.
      if (line != kHeader) break;
      isJournal = true;
    } else if (line.compare(0, 8, "Product=") == 0) {
      // The product is read back, so the commit or undo below works on the named product.
      journal.product_ = journalText(line.substr(8));
    } else if (line == kWithdrawn) {
      if (!journal.changes_.empty()) journal.changes_.pop_back();
    } else if (line == kCommitted) {
      committed = true;
    } else if (std::optional<Change> change = parse(line)) {
      journal.changes_.push_back(std::move(*change));
    }
  }
  if (!isJournal) return recovery;  // not ours to act on; the run's own journal replaces it
  journal.path_ = path;
  recovery.status = committed ? Recovery::Status::Finished : Recovery::Status::RolledBack;
  // The run that found it installs next and puts right what could not be put back here; a
  // journal kept for later would only take back that run's work.
  recovery.notRestored = committed ? journal.commit(false) : journal.undo(false);
  return recovery;
}

// Keeps at most 40 of the product name's ASCII letters, digits, '-', '_' and blanks. OR-ing with
// 0x20 lands in 'a'..'z' only for ASCII letters. A hash of the whole name follows, so names with
// the same kept characters still get differing file names, barring a hash collision.
text journalFileName(const text& product) {
  text readable;
  for (char16_t c : product) {
    const char16_t folded = char16_t(c | 0x20);
    if (readable.size() < 40 && ((folded >= u'a' && folded <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                                 c == u'_' || c == u' '))
      readable += c;
  }
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
  for (char16_t c : product) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  text digits;
  // Sixteen lower-case hex digits, most significant first.
  for (int shift = 60; shift >= 0; shift -= 4) digits += u"0123456789abcdef"[(hash >> shift) & 15];
  return readable + u"-" + digits + u".journal";
}

text keptAsideName(FileSystem& files, const text& path) {
  // Beside the file, so the move is a rename on the same volume and cannot run out of space.
  text name = path + u".qhold";
  // Tries path.qhold, then path.qhold2, path.qhold3 and so on, until a name is neither a file nor
  // a folder.
  for (int n = 2; files.fileExists(name) || files.dirExists(name); ++n) name = path + u".qhold" + toText(n);
  return name;
}

// ---- the journaling Os --------------------------------------------------------------------------

Result<> JournalingOs::creatingFile(const text& path) { return journal_.creatingFile(path); }

// Returns empty text when nothing was at path, after recording a new file. Otherwise it records
// the replacement first, then moves the old file aside, withdrawing the record if the move fails.
// On success it returns the aside name.
Result<text> JournalingOs::setAside(const text& path) {
  if (!os_.fileExists(path)) {
    if (Result<> r = journal_.creatingFile(path); !r) return Error{r.error()};
    return text();
  }
  const text aside = keptAsideName(os_, path);
  if (Result<> r = journal_.replacingFile(path, aside); !r) return Error{r.error()};
  if (Result<> moved = os_.moveFile(path, aside); !moved) {  // held by another program, most often
    journal_.withdraw();
    return Error{moved.error()};
  }
  return aside;
}

// aside has already been checked by every caller. On success the record stands. On failure with no
// old file, the record is withdrawn only when nothing was left at path. With an old file, that
// file is put back and the record withdrawn; if it cannot be put back, the record remains for the
// undo.
Result<> JournalingOs::settle(const text& path, const Result<text>& aside, Result<> written) {
  if (written) return written;
  if (aside->empty()) {
    // What the failure left there (an empty or cut-short file) stays in the journal for the
    // undo; with nothing there, there is nothing to take back.
    if (!os_.fileExists(path)) journal_.withdraw();
  } else if ((!os_.fileExists(path) || os_.deleteFile(path)) && os_.moveFile(*aside, path)) {
    journal_.withdraw();  // put back at once where it can be; otherwise the undo does it
  }
  return written;
}

Result<> JournalingOs::createDir(const text& path) {
  // A folder already there is not recorded, so the undo never removes a folder the run did not
  // make.
  if (os_.dirExists(path)) return {};
  if (Result<> r = journal_.creatingFolder(path); !r) return r;
  Result<> made = os_.createDir(path);
  if (!made) journal_.withdraw();
  return made;
}

// A delete is made as a move aside, recorded as a replacement, so the undo can put the file back
// and commit deletes it for good. A path with no file goes straight to the Os, unrecorded.
Result<> JournalingOs::deleteFile(const text& path) {
  if (!os_.fileExists(path)) return os_.deleteFile(path);
  const text aside = keptAsideName(os_, path);
  if (Result<> r = journal_.replacingFile(path, aside); !r) return r;
  Result<> moved = os_.moveFile(path, aside);
  if (!moved) journal_.withdraw();
  return moved;
}

Result<> JournalingOs::copyFile(const text& from, const text& to, bool failIfExists) {
  // The target exists and must not be overwritten: the Os call fails as it would, and nothing is
  // recorded.
  if (failIfExists && os_.fileExists(to)) return os_.copyFile(from, to, true);
  const Result<text> aside = setAside(to);
  if (!aside) return Error{aside.error()};
  // failIfExists is true here because the old target has just been moved aside.
  return settle(to, aside, os_.copyFile(from, to, true));
}

Result<> JournalingOs::moveFile(const text& from, const text& to) {
  const Result<text> aside = setAside(to);
  if (!aside) return Error{aside.error()};
  return settle(to, aside, os_.moveFile(from, to));
}

Result<> JournalingOs::writeFile(const text& path, std::string_view bytes) {
  const Result<text> aside = setAside(path);
  if (!aside) return Error{aside.error()};
  return settle(path, aside, os_.writeFile(path, bytes));
}

Result<> JournalingOs::createLink(const Link& link) {
  const Result<text> aside = setAside(link.linkPath);
  if (!aside) return Error{aside.error()};
  return settle(link.linkPath, aside, os_.createLink(link));
}

Result<> JournalingOs::setAttributes(const text& path, uint32_t attributes) {
  // Without readable attributes nothing is recorded, and a failed set then has no record to
  // withdraw.
  const std::optional<uint32_t> before = os_.getAttributes(path);
  if (before) {
    if (Result<> r = journal_.changingAttributes(path, *before & ~attr::Directory); !r) return r;
  }
  Result<> set = os_.setAttributes(path, attributes);
  if (!set && before) journal_.withdraw();
  return set;
}

// For key A\B\C with only A present, A\B and then A\B\C are recorded, and the undo removes C
// before B. Once one level is missing, every deeper level is recorded without checking. `at >
// from` skips the empty pieces that doubled backslashes make.
Result<> JournalingOs::recordMissingKeys(RegRoot root, const text& key) {
  if (os_.regKeyExists(root, key)) return {};
  // Every missing level, from the top: undone newest first, the deepest goes first.
  text path;
  bool missing = false;
  size_t from = 0;
  while (from <= key.size()) {
    const size_t at = std::min(key.find(u'\\', from), key.size());
    path = key.substr(0, at);
    if (at > from && (missing || !os_.regKeyExists(root, path))) {
      missing = true;
      if (Result<> r = journal_.creatingKey(root, path); !r) return r;
    }
    from = at + 1;
  }
  return {};
}

Result<> JournalingOs::regCreateKey(RegRoot root, const text& key) {
  if (os_.regKeyExists(root, key)) return {};
  // Recorded before the call: a key made only in part still has its new levels taken back.
  if (Result<> r = recordMissingKeys(root, key); !r) return r;
  return os_.regCreateKey(root, key);
}

// Only string and DWORD reads are tried. A value that neither read returns counts as absent, and
// its before state is recorded as none.
std::optional<RegValue> JournalingOs::currentValue(RegRoot root, const text& key, const text& name) {
  if (std::optional<text> s = os_.regReadString(root, key, name)) return RegValue{RegValue::Type::String, *s, 0, {}};
  if (std::optional<uint32_t> d = os_.regReadDword(root, key, name)) {
    RegValue v;
    v.type = RegValue::Type::Dword;
    v.dword = *d;
    return v;
  }
  return std::nullopt;
}

// The key records come before the value record, so the undo restores or removes the value first
// and deletes the new keys after it.
Result<> JournalingOs::recordValue(RegRoot root, const text& key, const text& name) {
  if (Result<> r = recordMissingKeys(root, key); !r) return r;
  return journal_.writingValue(root, key, name, currentValue(root, key, name));
}

// A failed write withdraws the value record; the key records made by recordMissingKeys stay.
Result<> JournalingOs::settleValue(Result<> written) {
  if (!written) journal_.withdraw();
  return written;
}

Result<> JournalingOs::regWriteString(RegRoot root, const text& key, const text& name, const text& value) {
  if (Result<> r = recordValue(root, key, name); !r) return r;
  return settleValue(os_.regWriteString(root, key, name, value));
}

Result<> JournalingOs::regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) {
  if (Result<> r = recordValue(root, key, name); !r) return r;
  return settleValue(os_.regWriteExpandString(root, key, name, value));
}

Result<> JournalingOs::regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) {
  if (Result<> r = recordValue(root, key, name); !r) return r;
  return settleValue(os_.regWriteDword(root, key, name, value));
}

Result<> JournalingOs::regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) {
  if (Result<> r = recordValue(root, key, name); !r) return r;
  return settleValue(os_.regWriteBinary(root, key, name, value));
}

Result<> JournalingOs::regDeleteValue(RegRoot root, const text& key, const text& name) {
  std::optional<RegValue> before = currentValue(root, key, name);
  // With no readable value before, nothing is recorded and the delete goes straight to the Os.
  if (!before) return os_.regDeleteValue(root, key, name);
  if (Result<> r = journal_.writingValue(root, key, name, std::move(before)); !r) return r;
  Result<> deleted = os_.regDeleteValue(root, key, name);
  if (!deleted) journal_.withdraw();
  return deleted;
}

}  // namespace qh::installer

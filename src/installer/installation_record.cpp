#include "installer/installation_record.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "archive/zip_reader.h"

namespace qh::installer {

namespace {

constexpr char kHeaderPrefix[] = "[Heron Installer Record v";
constexpr int kVersion = 1;

// Paths, keys and value names are compared as the system compares them: letter case aside.
text keyOf(const text& path) { return asciiLower(path); }

text withoutClosingBackslash(text path) {
  while (path.size() > 3 && path.back() == u'\\') path.pop_back();
  return path;
}

bool isUnder(const text& path, const text& folder) {
  const text p = keyOf(path), f = keyOf(withoutClosingBackslash(folder)) + u"\\";
  return !folder.empty() && (p.compare(0, f.size(), f) == 0 || p + u"\\" == f);
}

std::string hexOf32(uint32_t value) {
  static const char hex[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[size_t(i)] = hex[value & 15];
  return out;
}

bool parseUnsigned(const std::string& digits, int base, uint64_t& value) {
  if (digits.empty() || digits.size() > 20) return false;
  value = 0;
  for (char c : digits) {
    const int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : 99;
    if (d >= base) return false;
    value = value * uint64_t(base) + uint64_t(d);
  }
  return true;
}

// The positions of `lengths`, longest first and equal ones in their order (a counting sort: a
// path nests deeper than its parent only by being longer, so this orders sub folders and sub
// keys before their parents, in one pass and without a sort's template code).
std::vector<size_t> longestFirst(const std::vector<size_t>& lengths) {
  size_t longest = 0;
  for (size_t n : lengths) longest = std::max(longest, n);
  std::vector<size_t> next(longest + 2, 0);  // by (longest - length): where its run starts
  for (size_t n : lengths) ++next[longest - n + 1];
  for (size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
  std::vector<size_t> order(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i) order[next[longest - lengths[i]]++] = i;
  return order;
}

std::optional<RegValue> currentValue(Os& os, RegRoot root, const text& key, const text& name) {
  if (std::optional<text> s = os.regReadString(root, key, name)) return RegValue{RegValue::Type::String, *s, 0, {}};
  if (std::optional<uint32_t> d = os.regReadDword(root, key, name)) return RegValue{RegValue::Type::Dword, {}, *d, {}};
  return std::nullopt;
}

bool sameValue(const std::optional<RegValue>& a, const std::optional<RegValue>& b) {
  if (!a || !b) return !a && !b;
  const bool textA = a->type == RegValue::Type::String || a->type == RegValue::Type::ExpandString;
  const bool textB = b->type == RegValue::Type::String || b->type == RegValue::Type::ExpandString;
  if (textA || textB) return textA && textB && a->str == b->str;
  return a->type == b->type && a->dword == b->dword && a->binary == b->binary;
}

Result<> writeValue(Os& os, RegRoot root, const text& key, const text& name, const RegValue& v) {
  switch (v.type) {
    case RegValue::Type::String: return os.regWriteString(root, key, name, v.str);
    case RegValue::Type::ExpandString: return os.regWriteExpandString(root, key, name, v.str);
    case RegValue::Type::Dword: return os.regWriteDword(root, key, name, v.dword);
    case RegValue::Type::Binary: return os.regWriteBinary(root, key, name, v.binary);
  }
  return Error{};
}

text placeOf(RegRoot root, const text& key, const text& name) {
  return regRootName(root) + u"\\" + key + (name.empty() ? text() : u"\\" + name);
}

}  // namespace

text recordFileName(const text& product) {
  text name = journalFileName(product);
  return name.substr(0, name.size() - 8) + u".record";  // without ".journal"
}

bool isLinkPath(const text& path) { return path.size() > 4 && keyOf(path.substr(path.size() - 4)) == u".lnk"; }

// ---- the file ---------------------------------------------------------------------------------

std::string formatRecord(const InstallationRecord& r) {
  std::string out = std::string(kHeaderPrefix) + std::to_string(kVersion) + "]\r\n";
  auto line = [&out](const char* key, const text& value) {
    out += key;
    out += '=';
    out += journalField(value);
    out += "\r\n";
  };
  line("Product", r.product);
  line("Folder", r.installFolder);
  line("FolderCreated", r.folderCreated ? u"1" : u"0");
  line("Type", r.setupType);
  line("Groups", r.groups);
  line("StartMenu", r.startMenuFolder);
  if (r.desktopLinks) line("Desktop", *r.desktopLinks ? u"1" : u"0");
  line("Version", r.version);
  for (const RecordedFile& f : r.files)
    out += "file\t" + journalField(f.path) + '\t' + std::to_string(f.size) + '\t' + hexOf32(f.crc) + "\r\n";
  for (const text& folder : r.folders) out += "folder\t" + journalField(folder) + "\r\n";
  for (const RecordedKey& k : r.keys) out += "key\t" + toUtf8(regRootName(k.root)) + '\t' + journalField(k.key) + "\r\n";
  for (const RecordedValue& v : r.values)
    out += "value\t" + toUtf8(regRootName(v.root)) + '\t' + journalField(v.key) + '\t' + journalField(v.name) + '\t' +
           formatRegValue(v.before) + '\t' + formatRegValue(v.after) + "\r\n";
  return out;
}

std::optional<InstallationRecord> parseRecord(std::string_view contents) {
  InstallationRecord r;
  bool header = false;
  size_t from = 0;
  while (from < contents.size()) {
    size_t end = contents.find('\n', from);
    if (end == std::string_view::npos) end = contents.size();
    std::string line(contents.substr(from, end - from));
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!header) {
      const std::string prefix = kHeaderPrefix;
      uint64_t version = 0;
      if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0 || line.back() != ']' ||
          !parseUnsigned(line.substr(prefix.size(), line.size() - prefix.size() - 1), 10, version) ||
          version > uint64_t(kVersion))
        return std::nullopt;
      header = true;
      continue;
    }
    const size_t eq = line.find('=');
    const std::vector<std::string> f = journalFields(line);
    std::optional<RegRoot> root = f.size() > 1 ? regRootFromName(fromUtf8(f[1])) : std::nullopt;
    uint64_t size = 0, crc = 0;
    if (f[0] == "file" && f.size() == 4 && parseUnsigned(f[2], 10, size) && parseUnsigned(f[3], 16, crc) &&
        isFullPath(journalText(f[1]))) {
      r.files.push_back({journalText(f[1]), size, uint32_t(crc)});
    } else if (f[0] == "folder" && f.size() == 2 && isFullPath(journalText(f[1]))) {
      r.folders.push_back(journalText(f[1]));
    } else if (f[0] == "key" && f.size() == 3 && root && !f[2].empty()) {
      r.keys.push_back({root.value_or(RegRoot::CurrentUser), journalText(f[2])});
    } else if (f[0] == "value" && f.size() == 8 && root && !f[2].empty()) {
      RecordedValue v{root.value_or(RegRoot::CurrentUser), journalText(f[2]), journalText(f[3]), {}, {}};
      if (parseRegValue(f[4], f[5], v.before) && parseRegValue(f[6], f[7], v.after)) r.values.push_back(std::move(v));
    } else if (f.size() == 1 && eq != std::string::npos) {
      const std::string key = line.substr(0, eq);
      const text value = journalText(line.substr(eq + 1));
      if (key == "Product") r.product = value;
      else if (key == "Folder") r.installFolder = value;
      else if (key == "FolderCreated") r.folderCreated = value == u"1";
      else if (key == "Type") r.setupType = value;
      else if (key == "Groups") r.groups = value;
      else if (key == "StartMenu") r.startMenuFolder = value;
      else if (key == "Desktop") r.desktopLinks = value == u"1";
      else if (key == "Version") r.version = value;
    }
    // Anything else is a line this version does not know, or a damaged one: passed over, so a
    // damaged line costs only what it named, which then stays.
  }
  if (!header || !isFullPath(r.installFolder)) return std::nullopt;
  return r;
}

std::optional<InstallationRecord> readRecord(Os& os, const text& path) {
  if (!os.fileExists(path)) return std::nullopt;
  const Result<std::string> bytes = os.readFile(path);
  if (!bytes) return std::nullopt;
  return parseRecord(*bytes);
}

// ---- made from the journal --------------------------------------------------------------------

InstallationRecord recordOf(Os& os, const std::vector<InstallJournal::Change>& changes, RecordInputs in) {
  using Kind = InstallJournal::Kind;
  InstallationRecord r = std::move(in.header);
  const text entry = keyOf(in.entryKey);
  auto inEntry = [&](const text& key) {
    const text k = keyOf(key);
    return !entry.empty() && (k == entry || k.compare(0, entry.size() + 1, entry + u"\\") == 0);
  };
  std::set<text> seen;
  for (const InstallJournal::Change& c : changes) {
    switch (c.kind) {
      case Kind::Folder: {
        const text folder = withoutClosingBackslash(c.path);
        if (isUnder(folder, in.uninstallerFolder) || !seen.insert(u"d" + keyOf(folder)).second) break;
        r.folders.push_back(folder);
        break;
      }
      case Kind::File:
      case Kind::ReplacedFile: {
        // Temporary files have been moved over their targets by now: only what is there counts.
        if (isUnder(c.path, in.uninstallerFolder) || !seen.insert(u"f" + keyOf(c.path)).second) break;
        if (auto it = in.placed.find(c.path); it != in.placed.end()) {
          r.files.push_back(RecordedFile(it->second));  // moved in: one growth path per list
          break;
        }
        uint64_t size = 0;
        uint32_t crc = 0;
        if (os.fileExists(c.path) && zip::fileCrc(os.nativePath(c.path), size, crc))
          r.files.push_back({c.path, size, crc});
        break;
      }
      case Kind::Key:
        if (!inEntry(c.path) && seen.insert(u"k" + regRootName(c.root) + keyOf(c.path)).second)
          r.keys.push_back({c.root, c.path});
        break;
      case Kind::Value: {
        if (inEntry(c.path)) break;
        // The first write of a value saw what was there before the run.
        const text id = regRootName(c.root) + u"\\" + keyOf(c.path) + u"\\" + keyOf(c.detail);
        if (seen.insert(u"v" + id).second) r.values.push_back({c.root, c.path, c.detail, c.before, {}});
        break;
      }
      case Kind::Attributes: break;
    }
  }
  // What an extension opened with before is what the run found out, not what it overwrote: a
  // run killed earlier may have left the program itself there.
  for (const PreviousAssociation& a : in.associations) {
    auto previous = [](const text& data) {
      return data.empty() ? std::nullopt : std::optional<RegValue>(RegValue{RegValue::Type::String, data, 0, {}});
    };
    // Under the classes root itself, or under a root's "Software\Classes".
    auto names = [](const RecordedValue& v, const text& sub) {
      return equalsNoCase(v.key, v.root == RegRoot::ClassesRoot ? sub : u"Software\\Classes\\" + sub);
    };
    const text type = a.extension + u"file";
    for (RecordedValue& v : r.values) {
      if (!v.name.empty()) continue;
      if (names(v, u"." + a.extension)) v.before = previous(a.previousClass);
      else if (names(v, type + u"\\shell\\open\\command")) v.before = previous(a.previousCommand);
    }
  }
  for (RecordedValue& v : r.values) v.after = currentValue(os, v.root, v.key, v.name);
  return r;
}

namespace {

// The positions of the `ids` that `others` does not hold, in order.
std::vector<size_t> notAmong(const std::vector<text>& ids, const std::vector<text>& others) {
  const std::set<text> known(others.begin(), others.end());
  std::vector<size_t> out;
  for (size_t i = 0; i < ids.size(); ++i)
    if (!known.count(ids[i])) out.push_back(i);
  return out;
}

// An id and its position, ordered by id and then position (for the C library's sort: the
// installer carries no std::sort or map code for this).
struct IdAt {
  const text* id;
  size_t index;
};

int compareIdAt(const void* a, const void* b) {
  const IdAt& x = *static_cast<const IdAt*>(a);
  const IdAt& y = *static_cast<const IdAt*>(b);
  if (const int c = x.id->compare(*y.id)) return c;
  return x.index < y.index ? -1 : x.index > y.index ? 1 : 0;
}

std::vector<IdAt> idsInOrder(const std::vector<text>& ids) {
  std::vector<IdAt> order(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) order[i] = {&ids[i], i};
  if (!order.empty()) std::qsort(order.data(), order.size(), sizeof(IdAt), compareIdAt);
  return order;
}

// The position of the last of the ids equal to `id`, or npos.
size_t lastPositionOf(const std::vector<IdAt>& order, const text& id) {
  size_t lo = 0, hi = order.size();  // to the first id above `id`
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (order[mid].id->compare(id) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo > 0 && *order[lo - 1].id == id ? order[lo - 1].index : text::npos;
}

}  // namespace

void foldEarlierRecord(InstallationRecord& record, const InstallationRecord& earlier, bool sameFolder) {
  record.folderCreated = record.folderCreated || (sameFolder && earlier.folderCreated);
  auto foldList = [](auto& now, const auto& before, auto idOf) {
    std::vector<text> nowIds, beforeIds;
    for (const auto& item : now) nowIds.push_back(idOf(item));
    for (const auto& item : before) beforeIds.push_back(idOf(item));
    std::remove_cvref_t<decltype(now)> merged;
    // The earlier items first: they were made first, and parents stay before their children.
    // Copies moved in, as below: the lists then need one growth path each, not two.
    for (size_t i : notAmong(beforeIds, nowIds)) {
      auto copy = before[i];
      merged.push_back(std::move(copy));
    }
    for (auto& item : now) merged.push_back(std::move(item));
    now = std::move(merged);
  };
  foldList(record.folders, earlier.folders, [](const text& f) { return keyOf(f); });
  foldList(record.keys, earlier.keys, [](const RecordedKey& k) { return regRootName(k.root) + keyOf(k.key); });
  if (!sameFolder) return;
  foldList(record.files, earlier.files, [](const RecordedFile& f) { return keyOf(f.path); });
  auto valueId = [](const RecordedValue& v) { return regRootName(v.root) + keyOf(v.key) + u"\\" + keyOf(v.name); };
  // A value both wrote: what was there before the earlier install is what goes back.
  std::vector<text> earlierIds(earlier.values.size());
  for (size_t i = 0; i < earlierIds.size(); ++i) earlierIds[i] = valueId(earlier.values[i]);
  const std::vector<IdAt> order = idsInOrder(earlierIds);
  for (RecordedValue& v : record.values)
    if (const size_t i = lastPositionOf(order, valueId(v)); i != text::npos) v.before = earlier.values[i].before;
  foldList(record.values, earlier.values, valueId);
}

// ---- removal ----------------------------------------------------------------------------------

void giveBackValues(Os& os, const InstallationRecord& record, RecordRemoval& removal, LogSink* log) {
  // Newest first, as the journal would take them back.
  for (auto it = record.values.rbegin(); it != record.values.rend(); ++it) {
    const RecordedValue& v = *it;
    const text place = placeOf(v.root, v.key, v.name);
    const std::optional<RegValue> now = currentValue(os, v.root, v.key, v.name);
    // Gone, or written by someone else since: no longer the installation's to change.
    if (!now || (v.after && !sameValue(now, v.after))) continue;
    const Result<> done =
        v.before ? writeValue(os, v.root, v.key, v.name, *v.before) : os.regDeleteValue(v.root, v.key, v.name);
    if (!done) {
      removal.errorNote = place;
      logLine(log, u"Warning", u"cannot restore registry value " + place);
    } else {
      logLine(log, v.before ? u"Registry value restored" : u"Registry value removed", place);
    }
  }
}

void removeRecordedKeys(Os& os, const InstallationRecord& record, LogSink*) {
  // Deepest first: a sub key's path is longer than its parent's.
  std::vector<size_t> lengths(record.keys.size());
  for (size_t i = 0; i < lengths.size(); ++i) lengths[i] = record.keys[i].key.size();
  // A key that still holds something is someone else's too, and stays.
  for (size_t i : longestFirst(lengths)) (void)os.regDeleteEmptyKey(record.keys[i].root, record.keys[i].key);
}

void removeRecordedFiles(Os& os, const InstallationRecord& record, bool links, RecordRemoval& removal, LogSink* log,
                         const std::function<void(size_t, size_t)>& step) {
  const size_t total = record.files.size();
  for (size_t i = 0; i < total; ++i) {
    const RecordedFile& f = record.files[i];
    if (isLinkPath(f.path) != links) continue;
    // In pieces: an installed file may be larger than the memory a 32-bit process can hold.
    uint64_t size = 0;
    uint32_t crc = 0;
    const std::optional<uint64_t> onDisk = os.fileSize(f.path);
    if (!onDisk) {
      // Gone already: nothing of it is left to remove.
    } else if (*onDisk != f.size || !zip::fileCrc(os.nativePath(f.path), size, crc) || size != f.size ||
               crc != f.crc) {
      removal.kept.push_back(f.path);
      logLine(log, u"Kept", f.path + u" (changed since the installation)");
    } else if (os.deleteFile(f.path)) {
      logLine(log, links ? u"Link removed" : u"File removed", f.path);
    } else {
      removal.errorNote = f.path;
      logLine(log, u"Warning", u"cannot remove " + f.path);
    }
    if (step) step(i + 1, total);
  }
}

void removeRecordedFolders(Os& os, const InstallationRecord& record, LogSink* log) {
  std::vector<size_t> lengths(record.folders.size());
  for (size_t i = 0; i < lengths.size(); ++i) lengths[i] = record.folders[i].size();
  // Only while empty: what someone else put there keeps its folder.
  for (size_t i : longestFirst(lengths)) {
    const text& f = record.folders[i];
    if (os.dirExists(f) && os.removeDir(f)) logLine(log, u"Folder removed", f);
  }
}

}  // namespace qh::installer

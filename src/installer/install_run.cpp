#include "installer/install_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "archive/zip_reader.h"
#include "installer/install_journal.h"
#include "installer/install_traces.h"
#include "installer/prefetched_entries.h"
#include "installer/uninstall_registration.h"
#include "shared/safe_name.h"
#include "shared/text_fields.h"

namespace qh::installer {

namespace {

Failure anotherRunBusy(const text& progName) {
  return Failure(u"Another installation of " + progName + u" has not ended yet. Wait until it has, then start Setup again");
}

// A file-entry name taken apart once: the lower-case prefix every selected entry begins with,
// and the tail it must end with (empty when it need not).
struct EntryPattern {
  text prefix, tail;

  explicit EntryPattern(text_view pattern) {
    const text name = asciiLower(pattern);
    const size_t star = name.find(u'*');
    prefix = name.substr(0, star);
    if (CountStr(name, u"*") == 1 && prefix.find(u'.') == text::npos) {
      tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
      // A pattern with fewer than four characters after its "*" ("*", "*.js") would otherwise
      // demand a "*" in the entry name and select nothing.
      if (tail.find(u'*') != text::npos) tail = name.substr(star + 1);
    }
  }

  // `entry` is already lower-case.
  bool selects(const text& entry) const {
    if (entry.compare(0, prefix.size(), prefix) != 0) return false;
    return tail.empty() ||
           (entry.size() >= tail.size() && entry.compare(entry.size() - tail.size(), text::npos, tail) == 0);
  }
};

}  // namespace

bool patternSelects(text_view pattern, text_view entryName) {
  return EntryPattern(pattern).selects(asciiLower(entryName));
}

bool createFolderLevels(Os& os, const text& folder, LogSink* log) {
  bool created = false;
  const int levels = CountStr(folder, u"\\");
  text path = textsep(folder, 0, u"\\", true) + u"\\";
  for (int k = 1; k <= levels; ++k) {
    const text level = textsep(folder, k, u"\\", true);
    if (level.empty()) continue;  // a closing "\" or a doubled one adds no level
    path += level + u"\\";
    if (os.dirExists(path)) continue;
    if (Result<> made = os.createDir(path); !made) throw failureAt(path, made.error());
    logLine(log, u"Folder", path);
    created = true;
  }
  return created;
}

text megabytes(uint64_t bytes) {
  const uint64_t tenths = (bytes * 10 + 1048575) / 1048576;  // 1 MB is 1048576 bytes
  return toText((long long)(tenths / 10)) + u"." + toText((long long)(tenths % 10)) + u" MB";
}

InstallRun::InstallRun(Os& os, TextHandler& handler, const InstallRequest& request, InstallPageState& page,
                       std::function<void()> refresh)
    : journal_(os), journaled_(os, journal_), os_(journaled_), th_(handler), req_(request), page_(page),
      refresh_(std::move(refresh)) {}

void InstallRun::refresh() {
  if (!refresh_) return;
  lastRefresh_ = os_.tickCount();
  refresh_();
}

void InstallRun::setStatus(const text& status) {
  logLine(req_.log, u"Step", status);
  page_.status = status;
  step_ = status;
  refresh();
}

void InstallRun::openPayload(zip::Reader& archive) {
  if (Result<> opened = archive.open(os_.nativePath(req_.sourceFolder + u"setup.qhs")); !opened)
    throw Failure(u"The installation files cannot be read. " + opened.error());
  selectEntries(archive);
  if (out_.extraction.empty()) throw Failure(u"No files found for extraction");
}

void InstallRun::checkFreeSpace() {
  // The deepest level of the installation folder that exists lies on the drive the files go to
  // (a folder can also be a mount point of another drive). The climb ends at the drive's root:
  // when not even that exists (a drive that is not there), nothing can be told here, and
  // creating the folder fails with the system's reason.
  text probe = req_.installFolder;
  while (!os_.dirExists(probe)) {
    const size_t cut = probe.find_last_of(u'\\');
    if (cut == text::npos || cut + 1 >= probe.size()) return;
    probe.erase(cut);
    if (probe.size() == 2 && probe[1] == u':') probe += u'\\';
  }
  const std::optional<uint64_t> free = os_.freeSpace(probe);
  if (!free) return;
  uint64_t need = 0;
  for (const ExtractionItem& item : out_.extraction) need += item.size;
  if (need <= *free) return;
  const text drive = textsep(req_.installFolder, 0, u"\\", true);
  throw Failure(u"There is not enough free space on " + drive + u" to install the files: they need " + megabytes(need) +
                    u", and the drive has " + megabytes(*free) +
                    u" free. Free some space or choose another folder, then start Setup again");
}

uint64_t InstallRun::installedBytes() const {
  uint64_t total = 0;
  for (const ExtractionItem& item : out_.extraction) total += item.size;
  return total;
}

void InstallRun::createInstallFolder() {
  out_.folderCreated = createFolderLevels(os_, req_.installFolder, req_.log);
  // Made now, so its last level was made too: the run's own folder.
  if (out_.folderCreated) freshFolders_.insert(req_.installFolder + u"\\");
}

void InstallRun::createProgramMenuFolder() {
  // A name of several levels ("Acme\Tools") is created one level at a time. Whether it was
  // made here decides later whether the uninstall may take the whole folder away.
  startMenuCreated_ = createFolderLevels(os_, th_.GetWinFolder(u"allPrograms") + startMenu_, req_.log);
}

namespace {

// The C library's sort, not std::sort, for both orders below: setup.exe then carries no sorting
// template code for them.
int compareIndices(const void* a, const void* b) {
  const size_t x = *static_cast<const size_t*>(a), y = *static_cast<const size_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Names in one list, compared through pointers into it; equal names keep their list order.
int compareNames(const void* a, const void* b) {
  const text* x = *static_cast<const text* const*>(a);
  const text* y = *static_cast<const text* const*>(b);
  const int order = x->compare(*y);
  return order != 0 ? order : x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

NamesInOrder namesInOrder(const zip::Reader& archive) {
  NamesInOrder names;
  const size_t count = archive.count();
  names.lower.resize(count);
  names.byName.resize(count);
  std::vector<const text*> order(count);
  for (size_t i = 0; i < count; ++i) {
    names.lower[i] = asciiLower(archive.entry(i).name);
    order[i] = &names.lower[i];
  }
  if (count > 0) std::qsort(order.data(), count, sizeof(const text*), compareNames);
  for (size_t i = 0; i < count; ++i) names.byName[i] = size_t(order[i] - names.lower.data());
  return names;
}

std::pair<size_t, size_t> NamesInOrder::withPrefix(const text& prefix) const {
  size_t first = 0, end = byName.size();
  while (first < end) {
    const size_t middle = first + (end - first) / 2;
    if (lower[byName[middle]] < prefix) first = middle + 1;
    else end = middle;
  }
  end = first;
  while (end < byName.size() && lower[byName[end]].compare(0, prefix.size(), prefix) == 0) ++end;
  return {first, end};
}

void InstallRun::selectEntries(const zip::Reader& archive) {
  // Each pattern looks only at the entries that begin with its prefix instead of at the whole
  // archive. The names are lower-cased once, not once per pattern.
  const NamesInOrder names = namesInOrder(archive);
  std::vector<size_t> chosen;
  // The required group, then the chosen optional ones, in order.
  for (size_t g = 0; g < req_.groupFiles.size() && g <= size_t(kOptionalGroups); ++g) {
    if (g > 0 && !req_.groupChosen[g - 1]) continue;
    for (const InstallEntry& entry : req_.groupFiles[g]) selectEntries(archive, names, entry, chosen);
  }
}

void InstallRun::selectEntries(const zip::Reader& archive, const NamesInOrder& names, const InstallEntry& entry,
                               std::vector<size_t>& chosen) {
  const text sub = asciiLower(entry.subFolder);
  const EntryPattern pattern(entry.name);
  chosen.clear();
  const auto [first, end] = names.withPrefix(pattern.prefix);
  for (size_t k = first; k < end; ++k)
    if (pattern.selects(names.lower[names.byName[k]])) chosen.push_back(names.byName[k]);
  // The entries in archive order, as a pass over the whole archive would find them.
  if (!chosen.empty()) std::qsort(chosen.data(), chosen.size(), sizeof(size_t), compareIndices);
  for (size_t i : chosen) {
    const zip::EntryInfo& info = archive.entry(i);
    out_.extraction.push_back({entry.kind, info.name, i, sub, info.size});
    totalSize_ += double(info.size);
  }
}

void InstallRun::OnZipProgressEvent(const ExtractionItem& item, uint64_t bytesWritten) {
  page_.fileProgress = item.size == 0 ? 100 : int(bytesWritten * 100 / item.size);
  // Within a file the window is redrawn at a bounded rate: a redraw for every written chunk
  // cost more than the writing. The end of each file redraws anyway (advanceOverall).
  if (uint32_t(os_.tickCount() - lastRefresh_) >= kRefreshIntervalMs) refresh();
}

void InstallRun::advanceOverall(const ExtractionItem& item) {
  // Nearest integer, halves to even (the default rounding mode); with nothing to weigh, done.
  const double next =
      totalSize_ > 0 ? page_.overallProgress + std::nearbyint(100.0 / totalSize_ * double(item.size)) : 100.0;
  page_.overallProgress = int(std::min(100.0, std::max(0.0, next)));
  refresh();
}

namespace {

// Names that isSameFileName takes for the same file share this key: ASCII letters in upper case,
// every other character above ASCII as one mark (isSameFileName then decides).
text caseKey(const text& name) {
  text key(name);
  for (char16_t& c : key) c = c >= 0x80 ? char16_t(0x80) : (c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
  return key;
}

}  // namespace

bool InstallRun::clashesByCase(const text& target, bool& placedBefore) const {
  // Two entries whose names differ only in case would be one file on Windows: the second would
  // silently replace the first. The same name twice (an entry that two file lines select) is
  // the same file written again, as the configuration asks.
  placedBefore = false;
  bool clash = false;
  const auto [from, to] = placed_.equal_range(caseKey(target));
  for (auto it = from; it != to; ++it) {
    if (it->second == target) placedBefore = true;
    else if (isSameFileName(it->second, target)) clash = true;
  }
  return clash;
}

namespace {

// A free name in `folder` (which ends with "\") for the file being written to `target`; never
// the target itself, which an entry can be named like.
text temporaryName(Os& os, const text& folder, const text& target) {
  // Bounded: a folder that answers every name as taken (or a system that cannot tell) must not
  // keep the run looking for ever.
  for (int n = 1; n <= 1000; ++n) {
    const text name = folder + u"~qh" + toText(n) + u".tmp";
    if (!isSameFileName(name, target) && !os.fileExists(name) && !os.dirExists(name)) return name;
  }
  throw Failure(u"No name for a temporary file is free in " + folder);
}

text joined(const std::vector<text>& names) {
  text all;
  for (const text& name : names) all += (all.empty() ? u"" : u", ") + name;
  return all;
}

}  // namespace

void InstallRun::placeFile(const text& temp, const text& target) {
  for (;;) {
    const Result<> moved = os_.moveFile(temp, target);
    if (moved) return;
    text reason = moved.error();
    if (!reason.empty() && reason.back() == u'.') reason.pop_back();
    const text failure = u"The file \"" + target + u"\" cannot be replaced" + (reason.empty() ? u"" : u": ") + reason;
    text question = failure + u".";
    if (const std::vector<text> programs = os_.programsUsing(target); !programs.empty())
      question += u"\r\n\r\nIt is in use by: " + joined(programs) + u".";
    question += u"\r\n\r\nClose the program that uses it and press Retry, or press Cancel to stop the "
                u"installation and undo it.";
    if (!askRetry || !askRetry(question)) {
      (void)journaled_.machine().deleteFile(temp);  // the journal's record of it stays, and finds it gone
      throw Failure(failure);
    }
  }
}

void InstallRun::extractOne(PrefetchedEntries& archive, const ExtractionItem& item) {
  if (!isSafeFileName(item.entryName) || !isSafeSubFolder(item.subFolder)) {
    // An entry that could land outside its folder is refused, and said so on the Finished page.
    out_.errorNote = item.entryName;
    logLine(req_.log, u"Warning", u"refused to write " + item.entryName);
    return;
  }
  const text dest = req_.installFolder + u"\\" + item.subFolder;
  makeSubFolder(item, dest);
  const text folder = item.subFolder.empty() ? dest : dest + u"\\";
  const text target = folder + item.entryName;
  bool placedBefore = false;
  if (clashesByCase(target, placedBefore)) {
    out_.errorNote = item.entryName;
    logLine(req_.log, u"Warning", u"refused to write " + item.entryName + u" (a file of the same name differing only in case)");
    return;
  }
  page_.fileProgress = 0;
  const auto progress = [&](uint64_t written) { OnZipProgressEvent(item, written); };
  if (freshFolders_.count(folder) != 0 && !placedBefore) {
    // In a folder of the run's own, a name it has not written holds nothing to keep: the file
    // is written there directly (created only if the name is still free) and checked, and
    // one that fails the check is removed at once. It is in the journal before the first
    // byte, so that a run that fails or is killed later takes back all of it.
    if (Result<> recorded = journaled_.creatingFile(target); !recorded) throw Failure(recorded.error());
    const Result<> extracted = archive.extractToNewFile(item.entryIndex, os_.nativePath(target), progress);
    if (extracted) {
      finishFile(item, target, placedBefore);
      return;
    }
    if (!os_.fileExists(target)) throw Failure(extracted.error());
    // Something else put a file of that name there meanwhile: not the run's to take back; it
    // is replaced the careful way.
    journaled_.notCreated();
    page_.fileProgress = 0;
  }
  // Written and checked under a temporary name, then moved over the target: a damaged entry
  // or a run that is killed never costs the file that was there, nor leaves a half-written
  // file under its name that the next run would not know to remove.
  const text temp = temporaryName(os_, folder, target);
  if (Result<> recorded = journaled_.creatingFile(temp); !recorded) throw Failure(recorded.error());
  if (Result<> extracted = archive.extractToFile(item.entryIndex, os_.nativePath(temp), progress); !extracted)
    throw Failure(extracted.error());
  placeFile(temp, target);
  finishFile(item, target, placedBefore);
}

void InstallRun::finishFile(const ExtractionItem& item, const text& target, bool placedBefore) {
  if (item.size == 0) OnZipProgressEvent(item, 0);
  if (!placedBefore) placed_.emplace(caseKey(target), target);
  logLine(req_.log, u"File", target);
}

void InstallRun::makeSubFolder(const ExtractionItem& item, const text& dest) {
  if (knownFolders_.count(dest)) return;
  if (!os_.dirExists(dest)) {
    const int levels = CountStr(item.subFolder, u"\\");
    for (int j = 0; j <= levels; ++j) {
      const text path = req_.installFolder + u"\\" + textsep2(item.subFolder, 0, j + 1, u"\\");
      if (os_.dirExists(path)) continue;
      if (Result<> made = os_.createDir(path); !made) throw failureAt(path, made.error());
      freshFolders_.insert(path + u"\\");
    }
  }
  knownFolders_.insert(dest);
}

void InstallRun::extractFiles(zip::Reader& archive) {
  // The next entries are inflated and checked on another core while this thread writes.
  std::vector<size_t> order;
  for (const ExtractionItem& item : out_.extraction) order.push_back(item.entryIndex);
  PrefetchedEntries entries(archive, os_.nativePath(req_.sourceFolder + u"setup.qhs"), std::move(order),
                            req_.processors ? req_.processors : processorCount());
  for (const ExtractionItem& item : out_.extraction) {
    extractOne(entries, item);
    advanceOverall(item);
  }
  // Every chosen entry refused: nothing of the program is there to register.
  if (placed_.empty()) throw Failure(u"No files found for extraction");
}

void InstallRun::registerEntry(std::vector<PreviousAssociation> associations) {
  UninstallEntry entry{req_.setupHeading, req_.progName, req_.publisher, req_.installFolder, out_.folderCreated,
                       startMenu_, startMenuCreated_, std::move(associations), installedBytes(), req_.perUser};
  // Installing again over an earlier installation keeps what that one made: the folder and the
  // Start menu folder it created are still the program's to remove, and what the extensions
  // opened with before the first install is what the uninstall gives back.
  if (previous_ && sameFolder(previous_->installFolder, req_.installFolder)) {
    entry.folderCreated = entry.folderCreated || previous_->folderCreated;
    std::vector<text> extensions;
    for (const PreviousAssociation& a : entry.associations) extensions.push_back(a.extension);
    if (std::optional<InstallRecord> record = readInstallRecord(os_, previous_->entryName, extensions)) {
      if (record->startMenuFolder && equalsNoCase(*record->startMenuFolder, startMenu_))
        entry.startMenuCreated = entry.startMenuCreated || record->startMenuCreated;
      for (const PreviousAssociation& recorded : record->associations)
        for (PreviousAssociation& a : entry.associations)
          if (equalsNoCase(a.extension, recorded.extension)) a = recorded;
    }
  }
  registerUninstallEntry(os_, th_, entry, req_.log);
}

void InstallRun::recoverInterruptedRun() {
  const InstallJournal::Recovery found = InstallJournal::recover(journaled_.machine(), journalPath_);
  using Status = InstallJournal::Recovery::Status;
  if (found.status == Status::NoJournal) return;
  if (found.status == Status::Busy) throw anotherRunBusy(req_.progName);
  recoveredByJournal_ = true;
  logLine(req_.log, u"Step",
          found.status == Status::RolledBack ? u"Undid an installation of " + req_.progName + u" that did not end"
                                             : u"Finished an installation of " + req_.progName + u" that did not end");
  for (const text& place : found.notRestored) logLine(req_.log, u"Warning", u"could not restore " + place);
}

namespace {

// "editor.exe.qhold" and "editor.exe.qhold2" stand for "editor.exe" (and 1 and 2); any other
// name for nothing.
std::optional<std::pair<text, int>> keptAsideOf(const text& name) {
  const size_t at = asciiLower(name).rfind(u".qhold");
  if (at == text::npos || at == 0) return std::nullopt;
  const text digits = name.substr(at + 6);
  if (digits.size() > 6 || digits.find_first_not_of(u"0123456789") != text::npos) return std::nullopt;
  return std::make_pair(name.substr(0, at), digits.empty() ? 1 : int(toInt(digits, 1)));
}

// "~qh1.tmp", "~qh27.tmp": the name the run writes an entry under before moving it over its
// target.
bool isTemporaryName(const text& name) {
  const text lower = asciiLower(name);
  return lower.size() > 7 && lower.compare(0, 3, u"~qh") == 0 && lower.compare(lower.size() - 4, 4, u".tmp") == 0 &&
         lower.substr(3, lower.size() - 7).find_first_not_of(u"0123456789") == text::npos;
}

}  // namespace

void InstallRun::removeLeftovers() {
  // An installer that kept no journal on disk, killed during an upgrade, leaves the files it
  // replaced under "<name>.qhold" beside the new ones, and the file it was writing as
  // "~qh<n>.tmp". A copy kept aside goes back where its file is missing and goes where the file
  // is there: the run that follows writes those files anyway. Temporary files are only taken
  // from the registered installation's folder: elsewhere a file of that name may be no run's.
  // Put right before this run's transaction begins: none of it is the run's to take back.
  Os& machine = journaled_.machine();
  std::set<text> targets;  // what this run itself writes, lower-case: never a leftover
  for (const ExtractionItem& item : out_.extraction)
    targets.insert(asciiLower(item.subFolder.empty() ? item.entryName : item.subFolder + u"\\" + item.entryName));
  std::vector<std::pair<text, bool>> bases = {{req_.installFolder, false}};  // folder, registered
  if (previous_) {
    if (sameFolder(previous_->installFolder, req_.installFolder)) bases[0].second = true;
    else bases.push_back({previous_->installFolder, true});
  }
  std::set<text> subFolders = {text()};
  for (const ExtractionItem& item : out_.extraction)
    if (isSafeSubFolder(item.subFolder)) subFolders.insert(item.subFolder);

  for (auto [base, registered] : bases) {
    while (!base.empty() && base.back() == u'\\') base.pop_back();
    for (const text& sub : subFolders) {
      const text dir = sub.empty() ? base : base + u"\\" + sub;
      const text folder = dir + u"\\";
      if (!machine.dirExists(dir)) continue;
      auto mine = [&](const text& name) { return targets.count(asciiLower(sub.empty() ? name : sub + u"\\" + name)) != 0; };
      // Copies kept aside, by the lower-case name of their file and their number.
      std::vector<std::pair<std::pair<text, int>, text>> kept;
      for (const DirEntry& e : machine.listDir(dir, u"*")) {
        if (e.isDir || mine(e.name)) continue;
        if (const auto aside = keptAsideOf(e.name)) {
          kept.push_back({{asciiLower(aside->first), aside->second}, e.name});
        } else if (registered && isTemporaryName(e.name)) {
          if (machine.deleteFile(folder + e.name))
            logLine(req_.log, u"Removed", folder + e.name + u" (left by an installation that did not end)");
        }
      }
      for (const auto& [owner, copy] : kept) {
        bool lowest = true;  // the first copy made of its file: the file from before the run
        for (const auto& other : kept)
          if (other.first.first == owner.first && other.first.second < owner.second) lowest = false;
        const text file = folder + keptAsideOf(copy)->first;
        if (lowest && !machine.fileExists(file) && machine.moveFile(folder + copy, file)) {
          logLine(req_.log, u"Restored", file + u" (left aside by an installation that did not end)");
          continue;
        }
        if (machine.deleteFile(folder + copy))
          logLine(req_.log, u"Removed", folder + copy + u" (left by an installation that did not end)");
      }
    }
  }
}

void InstallRun::startJournal() {
  // The journal lives in the uninstaller folder: a place of the machine's own that only an
  // administrator can write to, as the journal will be acted on with administrator rights.
  const text folder = uninstallerFolder(th_, req_.perUser);
  // Made outside the transaction: the journal's own file is in it.
  Os& machine = journaled_.machine();
  const bool made = !machine.dirExists(folder);
  if (made) {
    if (Result<> r = machine.createDir(folder); !r) throw failureAt(folder, r.error());
  }
  const Result<InstallJournal::OnDisk> kept = journal_.keepOnDisk(journalPath_, req_.progName);
  if (!kept || *kept == InstallJournal::OnDisk::HeldByAnotherRun) {
    if (made) (void)machine.removeDir(folder);  // empty, and harmless if it stays
    if (kept) throw anotherRunBusy(req_.progName);
    throw Failure(kept.error());
  }
  // Taken back only after the journal itself has gone.
  if (made) {
    if (Result<> recorded = journal_.creatingFolder(folder); !recorded) throw Failure(recorded.error());
  }
}

std::vector<PreviousAssociation> InstallRun::previousAssociations() const {
  // What each extension opened with before, so that the uninstall can give it back. The
  // program's own handler, in the chosen or the registered folder (left there by a run killed
  // before it registered the uninstall entry, or by an installation whose entry is gone), is
  // no handler from before: recorded as one, the uninstall would give the extension back to
  // the program it has just removed.
  std::vector<text> folders = {req_.installFolder};
  if (previous_) folders.push_back(previous_->installFolder);
  std::vector<PreviousAssociation> list;
  for (size_t i = 0; i < req_.associationLines.size() && i < size_t(kAssociationBoxes); ++i) {
    if (!req_.associationChosen[i]) continue;
    const AssociationLine& line = req_.associationLines[i];
    const text ext = line.bareExtension();
    PreviousAssociation previous = currentAssociations(os_, {ext}).front();
    for (const text& folder : folders) {
      if (!opensWith(previous.previousCommand, associationProgramPath(folder, line))) continue;
      previous.previousCommand.clear();
      if (equalsNoCase(previous.previousClass, ext + u"file")) previous.previousClass.clear();
    }
    if (equalsNoCase(previous.previousClass, ownProgId(req_.publisher, req_.progName, ext))) previous.previousClass.clear();
    list.push_back(std::move(previous));
  }
  return list;
}

void InstallRun::removeSupersededEntries() {
  // An upgrade into the same folder replaces the earlier version's entry: one program, one
  // entry. Every such entry, not only the one found at the start: a run killed after it had
  // registered its own leaves the earlier one beside it.
  if (!previous_) return;
  const text entryName = uninstallEntryName(req_.setupHeading, 6);
  for (const RegisteredInstallation& other : registeredInstallations(os_, req_.progName))
    if (!equalsNoCase(other.entryName, entryName) && sameFolder(other.installFolder, req_.installFolder))
      (void)os_.regDeleteKeyTree(RegRoot::LocalMachine, text(kUninstallKey) + other.entryName);
}

bool InstallRun::movesFromEarlierFolder() const {
  return earlier_ && !sameFolder(earlier_->installFolder, req_.installFolder);
}

void InstallRun::removeEarlierInstallation() {
  if (!movesFromEarlierFolder()) return;
  logLine(req_.log, u"Step", req_.progName + u" is installed in " + earlier_->installFolder + u" and is moved to " +
                                 req_.installFolder);
  // Through the journal: when this run fails, the earlier installation is given back whole.
  RecordRemoval removal;
  giveBackValues(os_, *earlier_, removal, req_.log);
  removeRecordedFiles(os_, *earlier_, true, removal, req_.log);
  removeRecordedFiles(os_, *earlier_, false, removal, req_.log);
  if (!removal.errorNote.empty())
    throw Failure(u"The installation in " + earlier_->installFolder + u" cannot be removed: " + removal.errorNote);
}

void InstallRun::cleanUpEarlierFolder() {
  if (!movesFromEarlierFolder()) return;
  removeRecordedFolders(os_, *earlier_, req_.log);
  removeRecordedKeys(os_, *earlier_, req_.log);
  for (const RegisteredInstallation& other : registeredInstallations(os_, req_.progName))
    if (sameFolder(other.installFolder, earlier_->installFolder))
      (void)os_.regDeleteKeyTree(RegRoot::LocalMachine, text(kUninstallKey) + other.entryName);
}

void InstallRun::removeDroppedFiles() {
  if (!earlier_ || movesFromEarlierFolder()) return;
  std::set<text> placedNow;
  for (const InstallJournal::Change& c : journal_.changes())
    if (c.kind == InstallJournal::Kind::File || c.kind == InstallJournal::Kind::ReplacedFile)
      placedNow.insert(asciiLower(c.path));
  InstallationRecord dropped;
  std::vector<RecordedFile> again;
  for (const RecordedFile& f : earlier_->files) (placedNow.count(asciiLower(f.path)) ? again : dropped.files).push_back(f);
  if (dropped.files.empty()) return;
  // Through the journal: a run that fails later gives them back. A file changed since stays,
  // and is no longer the installation's.
  RecordRemoval removal;
  removeRecordedFiles(os_, dropped, true, removal, req_.log);
  removeRecordedFiles(os_, dropped, false, removal, req_.log);
  if (!removal.errorNote.empty()) out_.errorNote = removal.errorNote;
  earlier_->files = std::move(again);
}

void InstallRun::noteSums(const zip::Reader& archive) {
  for (const ExtractionItem& item : out_.extraction) {
    const text target = req_.installFolder + u"\\" + (item.subFolder.empty() ? text() : item.subFolder + u"\\") +
                        item.entryName;
    sums_[target] = {target, item.size, archive.entry(item.entryIndex).crc32};
  }
}

void InstallRun::writeRecord(const std::vector<PreviousAssociation>& associations) {
  InstallationRecord header;
  header.product = req_.progName;
  header.installFolder = req_.installFolder;
  header.folderCreated = out_.folderCreated;
  header.setupType = req_.setupType;
  for (bool chosen : req_.groupChosen) header.groups += chosen ? u'1' : u'0';
  header.startMenuFolder = startMenu_;
  header.desktopLinks = req_.desktopShortcut;
  header.version = req_.version;
  RecordInputs inputs{std::move(header), uninstallerFolder(th_, req_.perUser),
                      text(kUninstallKey) + uninstallEntryName(req_.setupHeading, 6), std::move(sums_), associations};
  // What taking the earlier installation away changed is not what this installation found.
  const std::vector<InstallJournal::Change>& changes = journal_.changes();
  InstallationRecord record = recordOf(os_, {changes.begin() + long(ownChangesFrom_), changes.end()}, std::move(inputs));
  if (earlier_) foldEarlierRecord(record, *earlier_, !movesFromEarlierFolder());
  if (Result<> written = os_.writeFile(recordPath_, formatRecord(record)); !written)
    throw failureAt(recordPath_, written.error());
  logLine(req_.log, u"File", recordPath_);
}

void InstallRun::steps() {
  startMenu_ = safeStartMenuFolder(req_.startMenuFolder);
  // A run killed during an upgrade may have registered the new entry already: what is registered
  // is read once that run has been taken back.
  recoverInterruptedRun();
  previous_ = findRegisteredInstallation(os_, req_.progName, uninstallEntryName(req_.setupHeading, 6));
  earlier_ = readRecord(os_, recordPath_);

  // Everything that can refuse the run before it changes anything comes first.
  zip::Reader archive;
  openPayload(archive);
  step_ = u"Extracting " + toText((long long)out_.extraction.size()) + u" files...";
  logLine(req_.log, u"Step", step_);
  if (!recoveredByJournal_) removeLeftovers();
  checkFreeSpace();

  startJournal();
  removeEarlierInstallation();
  ownChangesFrom_ = journal_.changes().size();
  createInstallFolder();
  createProgramMenuFolder();

  page_.overallProgress = 1;
  out_.errorNote.clear();
  refresh();
  extractFiles(archive);
  noteSums(archive);
  archive.close();

  copyUninstallerFiles(os_, th_, req_.sourceFolder, req_.installFolder, req_.log, req_.perUser);

  setStatus(u"Creating Registry Keys...");
  writeRegistryValues(os_, req_.registryLines, out_.errorNote, req_.log);

  setStatus(u"Creating File Associations...");
  std::vector<PreviousAssociation> previous = previousAssociations();
  AssociationInputs associations{associationPlace(), req_.publisher, req_.progName, req_.installFolder, {req_.installFolder}};
  if (previous_) associations.ourFolders.push_back(previous_->installFolder);
  applyFileAssociations(os_, associations, req_.associationLines, req_.associationChosen, out_.errorNote, req_.log);

  registerEntry(previous);

  setStatus(u"Creating Shortcuts...");
  out_.runTarget = createShortcuts(os_, th_, out_.extraction,
                                   {req_.installFolder, req_.progName, startMenu_, req_.desktopShortcut},
                                   out_.runTarget, req_.log);
  removeDroppedFiles();
  writeRecord(previous);
}

InstallOutcome InstallRun::run() {
  out_ = InstallOutcome{};
  step_ = page_.status;
  totalSize_ = 0;
  startMenuCreated_ = false;
  recoveredByJournal_ = false;
  placed_.clear();
  freshFolders_.clear();
  knownFolders_.clear();
  journalPath_ = uninstallerFolder(th_, req_.perUser) + u"\\" + journalFileName(req_.progName);
  recordPath_ = uninstallerFolder(th_, req_.perUser) + u"\\" + recordFileName(req_.progName);
  earlier_.reset();
  ownChangesFrom_ = 0;
  sums_.clear();
  try {
    steps();
  } catch (const Failure& failure) {
    out_.failed = true;
    out_.failedStep = failure.step.empty() ? step_ : failure.step;
    out_.failureMessage = failure.reason;
  } catch (const std::exception& e) {
    out_.failed = true;
    out_.failureMessage = fromUtf8(e.what());
  }
  if (out_.failed) {
    logLine(req_.log, u"Failed", out_.failureMessage);
    setStatus(u"Undoing changes...");
    out_.notUndone = journal_.undo();
    for (const text& place : out_.notUndone) logLine(req_.log, u"Warning", u"could not restore " + place);
    out_.runTarget = u"Tasks";
    return std::move(out_);  // the run is over: its outcome is handed over, not copied
  }
  // A file kept aside that a running program still holds stays where it is; it harms nothing,
  // and the next run of the product deletes it.
  journal_.commit();
  removeSupersededEntries();
  cleanUpEarlierFolder();
  // The folders of files an upgrade dropped, now empty.
  if (earlier_ && !movesFromEarlierFolder()) removeRecordedFolders(os_, *earlier_, req_.log);
  return std::move(out_);
}

}  // namespace qh::installer

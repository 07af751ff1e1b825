#include "installer/install_run.h"

#include <algorithm>
#include <cmath>

#include "archive/zip_reader.h"
#include "installer/install_traces.h"
#include "installer/uninstall_registration.h"
#include "shared/safe_name.h"
#include "shared/text_fields.h"

namespace qh::installer {

namespace {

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

namespace {

// The system's message, with the folder it was about on a line of its own.
InstallFailure folderFailure(Os& os, const text& path) {
  text message = os.lastError();
  if (!message.empty()) message += u"\r\n";
  return InstallFailure(message + path);
}

}  // namespace

bool createFolderLevels(Os& os, const text& folder) {
  bool created = false;
  const int levels = CountStr(folder, u"\\");
  text path = textsep(folder, 0, u"\\", true) + u"\\";
  for (int k = 1; k <= levels; ++k) {
    const text level = textsep(folder, k, u"\\", true);
    if (level.empty()) continue;  // a closing "\" or a doubled one adds no level
    path += level + u"\\";
    if (os.dirExists(path)) continue;
    if (!os.createDir(path)) throw folderFailure(os, path);
    created = true;
  }
  return created;
}

InstallRun::InstallRun(Os& os, TextHandler& handler, const InstallRequest& request, InstallPageState& page,
                       std::function<void()> refresh)
    : os_(os), th_(handler), req_(request), page_(page), refresh_(std::move(refresh)) {}

void InstallRun::refresh() {
  if (!refresh_) return;
  lastRefresh_ = os_.tickCount();
  refresh_();
}

void InstallRun::setStatus(const text& status) {
  page_.status = status;
  refresh();
}

std::vector<text> InstallRun::installList() const {
  std::vector<text> list = req_.groupFiles[0];
  for (int g = 1; g <= kOptionalGroups; ++g)
    if (req_.groupChosen[g - 1]) list.insert(list.end(), req_.groupFiles[g].begin(), req_.groupFiles[g].end());
  return list;
}

void InstallRun::createInstallFolder() { out_.folderCreated = createFolderLevels(os_, req_.installFolder); }

void InstallRun::createProgramMenuFolder() {
  // A name of several levels ("Acme\Tools") is created one level at a time. Whether it was
  // made here decides later whether the uninstall may take the whole folder away.
  startMenuCreated_ = createFolderLevels(os_, th_.GetWinFolder(u"allPrograms") + req_.startMenuFolder);
}

std::vector<text> InstallRun::chosenExtensions() const {
  std::vector<text> extensions;
  for (size_t i = 0; i < req_.associationLines.size() && i < size_t(kAssociationBoxes); ++i)
    if (req_.associationChosen[i]) extensions.push_back(associationExtension(req_.associationLines[i]));
  return extensions;
}

void InstallRun::selectEntries(const zip::Reader& archive) {
  // Every entry a pattern selects begins with the pattern's prefix, so with the entries sorted by
  // their lower-case names those candidates lie side by side: each pattern looks only at them
  // instead of at the whole archive. The names are lower-cased once, not once per pattern.
  const size_t count = archive.count();
  std::vector<text> lower(count);
  for (size_t i = 0; i < count; ++i) lower[i] = asciiLower(archive.entry(i).name);
  std::vector<size_t> byName(count);
  for (size_t i = 0; i < count; ++i) byName[i] = i;
  std::sort(byName.begin(), byName.end(), [&](size_t a, size_t b) { return lower[a] < lower[b]; });

  std::vector<size_t> chosen;
  for (const text& entry : installList()) {
    const text kind = textsep(entry, 0, u",", true);
    const text name = textsep(entry, 1, u",", true);
    const text field2 = textsep(entry, 2, u",", true);
    const text sub = field2 == name ? text() : asciiLower(field2);
    const EntryPattern pattern(name);
    auto it = std::lower_bound(byName.begin(), byName.end(), pattern.prefix,
                               [&](size_t i, const text& prefix) { return lower[i] < prefix; });
    chosen.clear();
    for (; it != byName.end() && lower[*it].compare(0, pattern.prefix.size(), pattern.prefix) == 0; ++it)
      if (pattern.selects(lower[*it])) chosen.push_back(*it);
    // The entries in archive order, as a pass over the whole archive would find them.
    std::sort(chosen.begin(), chosen.end());
    for (size_t i : chosen) {
      const zip::EntryInfo& info = archive.entry(i);
      out_.extraction.push_back({int(toInt(kind, 0)), info.name, i, sub, info.size});
      totalSize_ += double(info.size);
    }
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

void InstallRun::extractOne(zip::Reader& archive, const ExtractionItem& item) {
  if (!isSafeFileName(item.entryName) || !isSafeSubFolder(item.subFolder)) {
    // An entry that could land outside its folder is refused, and said so on the Finished page.
    out_.errorNote = item.entryName;
    return;
  }
  const text dest = req_.installFolder + u"\\" + item.subFolder;
  if (!os_.dirExists(dest)) {
    const int levels = CountStr(item.subFolder, u"\\");
    for (int j = 0; j <= levels; ++j) {
      const text path = req_.installFolder + u"\\" + textsep2(item.subFolder, 0, j + 1, u"\\");
      if (!os_.dirExists(path) && !os_.createDir(path)) throw folderFailure(os_, path);
    }
  }
  page_.fileProgress = 0;
  const bool ok = archive.extractAt(item.entryIndex, os_.nativePath(dest),
                                    [&](uint64_t written) { OnZipProgressEvent(item, written); });
  if (!ok) throw InstallFailure(archive.error());
  if (item.size == 0) OnZipProgressEvent(item, 0);
}

void InstallRun::extractFiles(zip::Reader& archive) {
  for (const ExtractionItem& item : out_.extraction) {
    extractOne(archive, item);
    advanceOverall(item);
  }
}

InstallOutcome InstallRun::run() {
  out_ = InstallOutcome{};
  totalSize_ = 0;
  startMenuCreated_ = false;
  try {
    createInstallFolder();
    createProgramMenuFolder();

    zip::Reader archive;
    // An archive that cannot be opened holds no entries; the Finished page says so.
    if (archive.open(os_.nativePath(req_.sourceFolder + u"setup.qhs"))) selectEntries(archive);

    page_.overallProgress = 1;
    out_.errorNote.clear();
    refresh();
    extractFiles(archive);
    archive.close();

    copyUninstallerFiles(os_, th_, req_.sourceFolder, req_.installFolder, out_.errorNote);

    setStatus(u"Creating Registry Keys...");
    writeRegistryValues(os_, req_.registryLines, out_.errorNote);

    setStatus(u"Creating File Associations...");
    // What each extension opened with before, so that the uninstall can give it back.
    std::vector<PreviousAssociation> previous = currentAssociations(os_, chosenExtensions());
    applyFileAssociations(th_, req_.installFolder, req_.associationLines, req_.associationChosen);

    registerUninstallEntry(os_, th_,
                           {req_.setupHeading, req_.progName, req_.publisher, req_.installFolder, out_.folderCreated,
                            req_.startMenuFolder, startMenuCreated_, std::move(previous)},
                           out_.errorNote);

    setStatus(u"Creating Shortcuts...");
    out_.runTarget = createShortcuts(os_, th_, out_.extraction,
                                     {req_.installFolder, req_.progName, req_.startMenuFolder, req_.desktopShortcut},
                                     out_.runTarget);
  } catch (const InstallFailure& failure) {
    out_.failed = true;
    out_.failureMessage = failure.message;
  } catch (const std::exception& e) {
    out_.failed = true;
    out_.failureMessage = fromUtf8(e.what());
  }
  return out_;
}

}  // namespace qh::installer

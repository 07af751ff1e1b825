#include "installer/install_run.h"

#include <cmath>

#include "archive/zip_reader.h"
#include "installer/install_traces.h"
#include "installer/uninstall_registration.h"
#include "shared/safe_name.h"
#include "shared/text_fields.h"

namespace qh::installer {

bool patternSelects(text_view pattern, text_view entryName) {
  const text name = asciiLower(pattern);
  const size_t star = name.find(u'*');
  const text prefix = name.substr(0, star);
  text tail;
  if (CountStr(name, u"*") == 1 && prefix.find(u'.') == text::npos) {
    tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    // A pattern with fewer than four characters after its "*" ("*", "*.js") would otherwise
    // demand a "*" in the entry name and select nothing.
    if (tail.find(u'*') != text::npos) tail = name.substr(star + 1);
  }
  const text entry = asciiLower(entryName);
  if (entry.compare(0, prefix.size(), prefix) != 0) return false;
  return tail.empty() || (entry.size() >= tail.size() && entry.compare(entry.size() - tail.size(), text::npos, tail) == 0);
}

namespace {

// The system's message, with the folder it was about on a line of its own.
InstallFailure folderFailure(Os& os, const text& path) {
  text message = os.lastError();
  if (!message.empty()) message += u"\r\n";
  return InstallFailure(message + path);
}

}  // namespace

bool createFolderLevels(Os& os, const text& folder, LogSink* log) {
  bool created = false;
  const int levels = CountStr(folder, u"\\");
  text path = textsep(folder, 0, u"\\", true) + u"\\";
  for (int k = 1; k <= levels; ++k) {
    const text level = textsep(folder, k, u"\\", true);
    if (level.empty()) continue;  // a closing "\" or a doubled one adds no level
    path += level + u"\\";
    if (os.dirExists(path)) continue;
    if (!os.createDir(path)) throw folderFailure(os, path);
    logLine(log, u"Folder", path);
    created = true;
  }
  return created;
}

InstallRun::InstallRun(Os& os, TextHandler& handler, const InstallRequest& request, InstallPageState& page,
                       std::function<void()> refresh)
    : os_(os), th_(handler), req_(request), page_(page), refresh_(std::move(refresh)) {}

void InstallRun::refresh() {
  if (refresh_) refresh_();
}

void InstallRun::setStatus(const text& status) {
  logLine(req_.log, u"Step", status);
  page_.status = status;
  refresh();
}

std::vector<text> InstallRun::installList() const {
  std::vector<text> list = req_.groupFiles[0];
  for (int g = 1; g <= kOptionalGroups; ++g)
    if (req_.groupChosen[g - 1]) list.insert(list.end(), req_.groupFiles[g].begin(), req_.groupFiles[g].end());
  return list;
}

uint64_t InstallRun::installedBytes() const {
  uint64_t total = 0;
  for (const ExtractionItem& item : out_.extraction) total += item.size;
  return total;
}

void InstallRun::createInstallFolder() { out_.folderCreated = createFolderLevels(os_, req_.installFolder, req_.log); }

void InstallRun::createProgramMenuFolder() {
  // A name of several levels ("Acme\Tools") is created one level at a time. Whether it was
  // made here decides later whether the uninstall may take the whole folder away.
  startMenuCreated_ = createFolderLevels(os_, th_.GetWinFolder(u"allPrograms") + req_.startMenuFolder, req_.log);
}

std::vector<text> InstallRun::chosenExtensions() const {
  std::vector<text> extensions;
  for (size_t i = 0; i < req_.associationLines.size() && i < size_t(kAssociationBoxes); ++i)
    if (req_.associationChosen[i]) extensions.push_back(associationExtension(req_.associationLines[i]));
  return extensions;
}

void InstallRun::selectEntries(const zip::Reader& archive) {
  for (const text& entry : installList()) {
    const text kind = textsep(entry, 0, u",", true);
    const text name = textsep(entry, 1, u",", true);
    const text field2 = textsep(entry, 2, u",", true);
    const text sub = field2 == name ? text() : asciiLower(field2);
    for (size_t i = 0; i < archive.count(); ++i) {
      const zip::EntryInfo& info = archive.entry(i);
      if (!patternSelects(name, info.name)) continue;
      out_.extraction.push_back({int(toInt(kind, 0)), info.name, i, sub, info.size});
      totalSize_ += double(info.size);
    }
  }
}

void InstallRun::OnZipProgressEvent(const ExtractionItem& item, uint64_t bytesWritten) {
  page_.fileProgress = item.size == 0 ? 100 : int(bytesWritten * 100 / item.size);
  refresh();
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
    logLine(req_.log, u"Warning", u"refused to write " + item.entryName);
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
  logLine(req_.log, u"File", dest + (item.subFolder.empty() ? u"" : u"\\") + item.entryName);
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
    else logLine(req_.log, u"Warning", u"cannot open " + req_.sourceFolder + u"setup.qhs");
    logLine(req_.log, u"Step", u"Extracting " + toText((long long)out_.extraction.size()) + u" files...");

    page_.overallProgress = 1;
    out_.errorNote.clear();
    refresh();
    extractFiles(archive);
    archive.close();

    copyUninstallerFiles(os_, th_, req_.sourceFolder, req_.installFolder, out_.errorNote, req_.log);

    setStatus(u"Creating Registry Keys...");
    writeRegistryValues(os_, req_.registryLines, out_.errorNote, req_.log);

    setStatus(u"Creating File Associations...");
    // What each extension opened with before, so that the uninstall can give it back.
    std::vector<PreviousAssociation> previous = currentAssociations(os_, chosenExtensions());
    applyFileAssociations(th_, req_.installFolder, req_.associationLines, req_.associationChosen, req_.log);

    registerUninstallEntry(os_, th_,
                           {req_.setupHeading, req_.progName, req_.publisher, req_.installFolder, out_.folderCreated,
                            req_.startMenuFolder, startMenuCreated_, std::move(previous), installedBytes()},
                           out_.errorNote, req_.log);

    setStatus(u"Creating Shortcuts...");
    out_.runTarget = createShortcuts(os_, th_, out_.extraction,
                                     {req_.installFolder, req_.progName, req_.startMenuFolder, req_.desktopShortcut},
                                     out_.runTarget, req_.log);
  } catch (const InstallFailure& failure) {
    out_.failed = true;
    out_.failureMessage = failure.message;
  } catch (const std::exception& e) {
    out_.failed = true;
    out_.failureMessage = fromUtf8(e.what());
  }
  if (out_.failed) logLine(req_.log, u"Failed", out_.failureMessage);
  return out_;
}

}  // namespace qh::installer

#include "builder/deploy/deploy_run.h"

#include <algorithm>

#include "archive/source_date_epoch.h"
#include "archive/zip_writer.h"
#include "builder/deploy/setup_ini_mapping.h"
#include "builder/entries.h"
#include "formats/setup_ini.h"
#include "shared/failure.h"
#include "shared/safe_name.h"
#include "shared/text_fields.h"
#include "shared/text_file.h"

namespace qh::builder::deploy {

namespace {

constexpr text_view kPayload = u"setup.qhs";
constexpr text_view kSetupIni = u"setup.ini";
constexpr text_view kSetupExe = u"setup.exe";
constexpr text_view kIcon = u"setup.ico";
constexpr text_view kAgreement = u"agreement.txt";
constexpr text_view kModule = u"quillheron.sfx";
constexpr text_view kModuleConfig = u"config.txt";
constexpr text_view kCleanupStep = u"an earlier package could not be removed";

// A character that no Windows name can hold: one that could not be read from the builder's disk
// (U+FFFD stands for bytes that were no text) or half of a surrogate pair.
bool holdsUnreadable(const text& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == 0xFFFD) return true;
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000) return true;
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return true;
    }
  }
  return false;
}

text afterLastBackslash(const text& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == text::npos ? path : path.substr(slash + 1);
}

}  // namespace

text projectName(const text& projectPath) {
  const text name = afterLastBackslash(projectPath);
  return name.size() >= 4 ? name.substr(0, name.size() - 4) : text();
}

text projectFolder(const text& projectPath) {
  const size_t slash = projectPath.rfind(u'\\');
  return slash == text::npos ? text() : projectPath.substr(0, slash + 1);
}

text deploymentFolder(const DeployRequest& request) {
  text folder = request.deploymentFolder.empty() ? projectFolder(request.projectPath) + request.deploySubFolder
                                                 : request.deploymentFolder;
  // An empty sub folder means the project folder itself, not a doubled "\".
  if (folder.empty() || folder.back() != u'\\') folder += u"\\";
  return folder;
}

std::vector<text> deployRuleProblems(const Project& p) {
  std::vector<text> problems;
  if (p.company.size() < 4) problems.push_back(u"\"Company/Developer:\" needs at least 4 characters.");
  if (p.progName.size() < 4) problems.push_back(u"\"Program Name:\" needs at least 4 characters.");
  if (p.version.size() < 3) problems.push_back(u"\"Version:\" needs at least 3 characters.");
  const bool program = std::any_of(p.files.begin(), p.files.end(), [](const text& entry) {
    const text lower = asciiLower(entry);
    return lower.find(u".exe") != text::npos || lower.find(u".scr") != text::npos;
  });
  if (!program) problems.push_back(u"The file list holds no program (.exe or .scr).");
  return problems;
}

std::vector<text> groupNameProblems(const Project& p) {
  std::vector<text> problems;
  for (const text& group : p.groups) {
    if (const Result<> named = formats::checkGroupName(group); !named) problems.push_back(named.error());
  }
  return problems;
}

std::vector<text> scopeProblems(const Project& p) {
  std::vector<text> problems;
  if (p.scope != formats::InstallScope::User) return problems;
  for (const text& entry : p.registry) {
    if (parseRegistryEntry(entry).root == u"HKEY_LOCAL_MACHINE")
      problems.push_back(u"\"Install for: Current user\" cannot write the HKEY_LOCAL_MACHINE value " + entry +
                         u": choose \"All users\" or \"Ask\", or write the value under HKEY_CURRENT_USER.");
  }
  return problems;
}

text logoCopyName(const text& logoPath) {
  const text name = afterLastBackslash(logoPath);
  return u"logo." + (name.size() >= 3 ? name.substr(name.size() - 3) : name);
}

DeployRequest makeRequest(Project project, const text& projectPath, const Settings& settings,
                          const text& builderFolder) {
  DeployRequest r;
  r.project = std::move(project);
  r.projectPath = projectPath;
  r.deploySubFolder = settings.deploySubFolder;
  r.builderFolder = builderFolder;
  r.mode = settings.modeSFX ? Mode::SingleSfx : Mode::InstallationFiles;
  r.runBefore = settings.runBefore;
  r.runBeforeParam = settings.runBeforeParam;
  r.runAfter = settings.runAfter;
  r.runAfterParam = settings.runAfterParam;
  r.openDepFolder = settings.openDepFolder;
  return r;
}

Result<std::optional<int64_t>> sourceDateEpochFromEnvironment(Os& os) {
  const std::optional<text> value = os.getEnv(u"SOURCE_DATE_EPOCH");
  if (!value || value->empty()) return std::optional<int64_t>();
  const std::optional<int64_t> epoch = parseSourceDateEpoch(*value);
  if (!epoch) return Error{u"SOURCE_DATE_EPOCH must be a number of seconds, not \"" + *value + u"\""};
  return epoch;
}

DeployRun::DeployRun(Os& os, TextHandler& th, const DeployRequest& request, DeploySink& sink, Packer& packer)
    : os_(os), th_(th), req_(request), sink_(sink), packer_(packer) {}

DeployOutcome DeployRun::run() {
  folder_ = deploymentFolder(req_);
  out_.deploymentFolder = folder_;
  // Read once: the check, the payload and setup.ini all see the same entries.
  files_ = readFileEntries(os_, req_.project.files);
  try {
    checkFiles();
    if (out_.result == DeployOutcome::Result::FilesMissing) return out_;
    checkGroups();
    checkFolderOwner();
    sink_.progress(0);
    sink_.progressVisible(true);
    startProgram(req_.runBefore, req_.runBeforeParam);
    setStatus(u"Starting...", 10);
    prepareFolder();
    cleanUp();
    writePayload();
    writeSetupIni();
    copyAssets();
    if (req_.mode == Mode::SingleSfx) packSingleFile();
    startProgram(req_.runAfter, req_.runAfterParam);
    finish();
  } catch (const Failure& failure) {
    out_.result = DeployOutcome::Result::Failed;
    // The message users know for an earlier package that cannot be removed stands as it is;
    // every other failure names its step.
    out_.error = failure.step == kCleanupStep ? text(kCleanupFailed) + u"\r\n\r\n" + failure.reason
                                              : u"Deployment stopped: " + failure.step + u".\r\n\r\n" + failure.reason;
    removeWritten();
    sink_.progressVisible(false);
    setStatus(u"Deployment failed.");
  }
  return out_;
}

// Nothing is written before every file of the list, and every tool the run will need, is there.
void DeployRun::checkFiles() {
  for (const FileEntry& entry : files_) {
    if (!os_.fileExists(entry.path)) out_.missingFiles.push_back(entry.path);
  }
  if (!out_.missingFiles.empty()) {
    out_.result = DeployOutcome::Result::FilesMissing;
    out_.error = text(kFilesMissing);
    return;
  }
  checkNames();
  std::vector<text_view> tools{kSetupExe};
  if (req_.mode == Mode::SingleSfx) tools.insert(tools.end(), {kModule, kModuleConfig});
  for (text_view tool : tools) {
    const text path = req_.builderFolder + text(tool);
    if (!os_.fileExists(path)) fail(u"a file of the builder is missing", path, u"");
  }
  if (req_.mode != Mode::SingleSfx) return;
  if (const Result<> ready = packer_.ready(); !ready) fail(u"the packing tools are not ready", req_.builderFolder, ready.error());
}

// The installer places each file under its bare name, in its sub folder: a name Windows cannot
// give a file (a ":" or "?" that a Linux file name may hold, a device name, a closing dot) would
// be refused there, or mean another file. It is refused here, with its entry, before anything
// is written.
void DeployRun::checkNames() {
  for (size_t i = 0; i < files_.size(); ++i) {
    const FileEntry& entry = files_[i];
    text bad;
    if (!isSafeFileName(entry.fileName()) || holdsUnreadable(entry.fileName())) bad = entry.fileName();
    size_t start = 0;
    const text& sub = entry.subFolder;
    for (size_t at = 0; bad.empty() && !sub.empty() && at <= sub.size(); ++at) {
      if (at < sub.size() && sub[at] != u'\\') continue;
      // A doubled or closing backslash adds no level; a leading one would start at the root.
      const text level = sub.substr(start, at - start);
      if ((!level.empty() || start == 0) && (!isSafeFileName(level) || holdsUnreadable(level))) bad = sub;
      start = at + 1;
    }
    if (!bad.empty())
      fail(u"a file cannot be installed under its name", req_.project.files[i],
           u"\"" + bad + u"\" is no name that Windows can give a file or folder.");
  }
}

void DeployRun::checkGroups() {
  auto refuse = [this](const std::vector<text>& problems, const text& step) {
    if (problems.empty()) return;
    text reasons;
    for (const text& problem : problems) reasons += (reasons.empty() ? u"" : u"\r\n") + problem;
    fail(step, req_.projectPath, reasons);
  };
  refuse(groupNameProblems(req_.project), u"an install group has a name setup.ini cannot keep");
  refuse(scopeProblems(req_.project), u"a current-user setup cannot write HKEY_LOCAL_MACHINE values");
}

// Every file name a run of this project deletes or replaces in the deployment folder.
std::vector<text> DeployRun::filesOfARun() const {
  const text name = projectName(req_.projectPath);
  std::vector<text> files{text(kPayload), text(kSetupExe), text(kSetupIni), text(kIcon), u"logo.jpg",  u"logo.jpeg",
                          u"logo.bmp",    u"logo.gif",       u"logo.png",       name + u".exe", name + u".7za",
                          name + u".sfx"};
  if (!req_.project.agreement.empty()) files.push_back(text(kAgreement));
  if (!req_.project.logo.empty()) {
    const text logo = logoCopyName(req_.project.logo);
    if (std::none_of(files.begin(), files.end(), [&](const text& f) { return equalsNoCase(f, logo); }))
      files.push_back(logo);
  }
  return files;
}

// A deployment folder may hold another product's setup (an --out or sub folder shared by
// mistake). Its files are deleted or replaced only when its setup.ini names this project's
// program and publisher; without a setup.ini only this project's own package (named after the
// project) vouches for what lies beside it. Otherwise the run stops and names the files.
void DeployRun::checkFolderOwner() {
  if (!os_.dirExists(folder_)) return;
  const text name = projectName(req_.projectPath);
  std::vector<text> present;
  for (const text& file : filesOfARun()) {
    if (os_.fileExists(folder_ + file)) present.push_back(file);
  }
  if (present.empty()) return;

  text whose;
  const text ini = folder_ + text(kSetupIni);
  if (os_.fileExists(ini)) {
    formats::SetupConfig theirs, ours;
    const Result<std::vector<text>> lines = readTextFile(os_, ini);
    const bool readable = lines && formats::readSetupIniLines(*lines, {}, theirs);
    formats::readSetupIniLines(formats::setupIniLines(setupIniContent(req_.project, files_)), {}, ours);
    if (readable && equalsNoCase(theirs.progName, ours.progName) && equalsNoCase(theirs.publisher, ours.publisher))
      return;
    whose = readable ? u"Its setup.ini is that of \"" + theirs.progName + u"\" by " + theirs.publisher + u"."
                     : u"Its setup.ini was not written for this project.";
  } else {
    if (os_.fileExists(folder_ + name + u".exe")) return;
    // A finished single-file run leaves agreement.txt and a logo copy beside its package, so
    // once the package has been moved or deleted those alone must not stop the next run.
    const text logo = req_.project.logo.empty() ? text() : logoCopyName(req_.project.logo);
    const bool onlyOurNames = std::all_of(present.begin(), present.end(), [&](const text& f) {
      return equalsNoCase(f, name + u".exe") || equalsNoCase(f, name + u".7za") || equalsNoCase(f, name + u".sfx") ||
             (!req_.project.agreement.empty() && equalsNoCase(f, text(kAgreement))) ||
             (!logo.empty() && equalsNoCase(f, logo));
    });
    if (onlyOurNames) return;
    whose = u"No setup.ini of this project vouches for them.";
  }
  text list;
  for (const text& file : present) list += (list.empty() ? u"" : u", ") + file;
  fail(u"the deployment folder holds the files of another setup", folder_,
       whose + u" Nothing was deleted; remove these files or deploy into another folder: " + list);
}

void DeployRun::startProgram(const text& program, const text& parameters) {
  if (program.empty()) return;
  ShellRequest r;
  r.verb = u"open";
  r.file = program;
  r.parameters = parameters;
  (void)os_.shellExecute(r);  // not waited for; a program that does not start is its own business
}

void DeployRun::prepareFolder() {
  if (os_.dirExists(folder_)) return;
  if (Result<> made = os_.createDir(folder_); !made)
    fail(u"the deployment folder could not be created", folder_, made.error());
}

void DeployRun::cleanUp() {
  const text name = projectName(req_.projectPath);
  const text files[] = {text(kPayload), text(kSetupExe), text(kSetupIni), text(kIcon), u"logo.jpg", u"logo.jpeg",
                        u"logo.bmp", u"logo.gif", name + u".exe"};
  for (const text& file : files) {
    const text path = folder_ + file;
    if (!os_.fileExists(path)) continue;
    Result<> deleted = os_.deleteFile(path);  // one that stays is overwritten below ...
    // ... but an earlier result that stays would look like this run's result.
    if (!deleted && file == name + u".exe" && req_.mode == Mode::SingleSfx)
      throw Failure(text(kCleanupStep), path + u"\r\n" + deleted.error());
  }
}

void DeployRun::writePayload() {
  std::vector<zip::WriteEntry> entries;
  for (const FileEntry& entry : files_) entries.push_back({os_.nativePath(entry.path), entry.fileName()});
  const size_t n = entries.size();
  size_t reported = 0;
  auto report = [&](size_t upTo) {
    while (reported < upTo) {
      ++reported;
      setStatus(u"Compressing files (" + toText((long long)reported) + u"/" + toText((long long)n) + u")...",
                10 + int(30 * (reported - 1) / (n ? n : 1)));
    }
  };
  zip::WriteOptions options;
  // A "small" package compresses the payload with everything else as one solid stream, which
  // sees the likeness between files that Deflate entry by entry cannot.
  options.store = req_.mode == Mode::SingleSfx && req_.project.compression == Compression::Small;
  options.sourceDateEpoch = req_.sourceDateEpoch;
  options.progress = [&](const zip::WriteProgress& p) { report(p.entryIndex + 1 < n ? p.entryIndex + 1 : n); };
  const text payload = folder_ + text(kPayload);
  written_.push_back(payload);
  const Result<> written = zip::writeArchive(os_.nativePath(payload), entries, options);
  if (!written) fail(u"the payload archive could not be written", payload, written.error());
  report(n);
}

void DeployRun::writeSetupIni() {
  setStatus(u"Creating INI file...", 40);
  const text path = folder_ + text(kSetupIni);
  written_.push_back(path);
  if (Result<> written = formats::writeSetupIni(os_, path, setupIniContent(req_.project, files_)); !written)
    fail(u"setup.ini could not be written", path, written.error());
}

void DeployRun::copyAssets() {
  const Project& p = req_.project;
  setStatus(u"Copy Logo...");
  if (!p.logo.empty()) copyAsset(p.logo, logoCopyName(p.logo));
  setStatus(u"Copy Icon...");
  if (!p.icon.empty()) copyAsset(p.icon, text(kIcon));
  setStatus(u"Copy Agreement...");
  if (!p.agreement.empty()) copyAsset(p.agreement, text(kAgreement));
  setStatus(u"Copy Setup Application...");
  copyAsset(req_.builderFolder + text(kSetupExe), text(kSetupExe));
  // Signed before it is packed, so the installer the package unpacks carries its own signature.
  signFile(folder_ + text(kSetupExe));
}

void DeployRun::copyAsset(const text& from, const text& name) {
  const text to = folder_ + name;
  written_.push_back(to);
  if (Result<> copied = os_.copyFile(from, to, false); !copied)
    fail(u"a file could not be copied to the deployment folder", from, copied.error());
  packed_.push_back(to);
}

void DeployRun::signFile(const text& file) {
  if (!req_.sign) return;
  setStatus(u"Signing " + afterLastBackslash(file) + u"...");
  if (const Result<> signedFile = req_.sign(file); !signedFile) fail(u"the file could not be signed", file, signedFile.error());
}

void DeployRun::packSingleFile() {
  const text name = projectName(req_.projectPath);
  const text archive = folder_ + name + u".7za";
  const text result = folder_ + name + u".exe";
  setStatus(u"Preparing SFX...", 50);
  // An archive left by an interrupted run would otherwise have this run's files added to it.
  if (os_.fileExists(archive)) {
    if (Result<> deleted = os_.deleteFile(archive); !deleted)
      fail(u"an old intermediate archive could not be removed", archive, deleted.error());
  }

  written_.push_back(archive);
  written_.push_back(result);
  // setup.ini, logo, icon, agreement, setup.exe, setup.qhs: the copies in the order they were made.
  std::vector<text> files{folder_ + text(kSetupIni)};
  files.insert(files.end(), packed_.begin(), packed_.end());
  files.push_back(folder_ + text(kPayload));
  if (const Result<> packed = packer_.archive(archive, files); !packed)
    fail(u"the files could not be packed", archive, packed.error());
  if (!os_.fileExists(archive)) fail(u"the files could not be packed", archive, u"The archive was not created.");

  setStatus(u"Creating EXE...", 70);
  const std::vector<text> parts{writeIdentity(), req_.builderFolder + text(kModuleConfig), archive};
  if (const Result<> joined = packer_.join(parts, result); !joined)
    fail(u"the setup file could not be created", result, joined.error());
  uint64_t expected = 0;
  for (const text& part : parts) expected += os_.fileSize(part).value_or(0);
  if (os_.fileSize(result).value_or(0) != expected || expected == 0)
    fail(u"the setup file could not be created", result, u"It is incomplete.");
  // The package is signed once it has been checked: the signature makes it longer than its parts.
  signFile(result);
  out_.resultPath = result;

  sink_.progress(90);
  setStatus(u"Removing temporary files...");
  for (const text& file : {folder_ + text(kPayload), folder_ + text(kSetupExe), archive, parts[0], folder_ + text(kSetupIni),
                          folder_ + text(kIcon), folder_ + u"logo.jpg", folder_ + u"logo.jpeg", folder_ + u"logo.bmp",
                          folder_ + u"logo.gif", folder_ + u"logo.png"}) {
    if (os_.fileExists(file)) (void)os_.deleteFile(file);  // one left over does no harm
  }
}

// A copy of the self-extractor module that carries the product's icon and version, so that the
// package shows them; the join puts it in front of the archive. Returns its path.
text DeployRun::writeIdentity() {
  const Project& p = req_.project;
  const text module = folder_ + projectName(req_.projectPath) + u".sfx";
  written_.push_back(module);
  PackageIdentity identity;
  identity.progName = p.progName;
  identity.company = p.company;
  identity.version = p.version;
  identity.copyright = p.copyright;
  identity.sourceDateEpoch = req_.sourceDateEpoch;
  const Result<IdentityReport> written = writeIdentityModule(os_, req_.builderFolder + text(kModule), p.icon, module, identity);
  if (!written) fail(u"the package's icon and version could not be written", module, written.error());
  out_.identity = *written;
  return module;
}

// After a failure: nothing of the package stays behind, in either mode, and nothing that this
// run did not write is touched.
void DeployRun::removeWritten() {
  for (const text& file : written_) {
    if (os_.fileExists(file)) (void)os_.deleteFile(file);  // the failure being reported matters more
  }
  out_.resultPath.clear();
}

void DeployRun::finish() {
  setStatus(u"Complete.");
  sink_.progressVisible(false);
  if (req_.mode == Mode::InstallationFiles) out_.resultPath = folder_;
  out_.result = DeployOutcome::Result::Deployed;
  if (!req_.openDepFolder) return;
  ShellRequest r;
  r.verb = u"open";
  r.file = th_.GetWinFolder(u"windows") + u"explorer.exe";
  r.parameters = folder_;
  (void)os_.shellExecute(r);
  out_.folderOpened = true;
}

void DeployRun::setStatus(const text& status, int progress) {
  sink_.status(status);
  if (progress >= 0) sink_.progress(progress);
  sink_.processMessages();
}

void DeployRun::fail(const text& step, const text& file, const text& reason) {
  throw Failure(step, reason.empty() ? file : file + u"\r\n" + reason);
}

}  // namespace qh::builder::deploy

#include "installer/install_folder_check.h"

#include <algorithm>
#include <vector>

#include "archive/zip_reader.h"
#include "installer/install_run.h"
#include "shared/safe_name.h"
#include "shared/text_fields.h"

namespace qh::installer {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Blanks around the text go, "/" is the separator Windows also takes it for, runs of "\" are
// one, and a closing "\" goes unless it is the root's. A leading "\\" stays: it marks a network
// path.
text normalised(text_view typed) {
  size_t from = 0, to = typed.size();
  while (from < to && isBlank(typed[from])) ++from;
  while (to > from && isBlank(typed[to - 1])) --to;
  text folder;
  for (size_t i = from; i < to; ++i) {
    const char16_t c = typed[i] == u'/' ? u'\\' : typed[i];
    const bool leading = folder.size() < 2 && i - from == folder.size() && c == u'\\';
    if (c == u'\\' && !folder.empty() && folder.back() == u'\\' && !leading) continue;
    folder += c;
  }
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

bool hasDrive(const text& folder) { return folder.size() >= 3 && isLetter(folder[0]) && folder[1] == u':' && folder[2] == u'\\'; }

bool isForbiddenCharacter(char16_t c) {
  return c < 0x20 || c == 0x7F || c == u':' || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' ||
         c == u'*';
}

// The folder's names below the drive ("C:\A\B" -> A, B).
std::vector<text> levelsOf(const text& folder) {
  std::vector<text> levels;
  text level;
  for (size_t i = 3; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == u'\\') {
      if (!level.empty()) levels.push_back(level);
      level.clear();
    } else {
      level += folder[i];
    }
  }
  return levels;
}

bool hasForbiddenCharacter(const text& name) {
  for (char16_t c : name)
    if (isForbiddenCharacter(c)) return true;
  return false;
}

text problemWithName(const text& name) {
  if (hasForbiddenCharacter(name))
    return u"The name \"" + name +
           u"\" holds a character that Windows does not allow in folder names. A name cannot contain any of "
           u"these: \\ / : * ? \" < > |";
  if (name == u"." || name == u"..")
    return u"The folder path cannot hold \"" + name + u"\": give each folder by its name.";
  if (name.back() == u'.' || name.back() == u' ')
    return u"The name \"" + name + u"\" ends with a dot or a blank, which Windows drops from folder names.";
  if (!isSafeFileName(name))
    return u"\"" + name +
           u"\" is a name Windows keeps for a device (as it keeps CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to "
           u"LPT9, also with an extension), so it cannot be a folder name.";
  return text();
}

// The system's reason after a lead-in: "lead: reason." (or "lead." without one).
text withReason(const text& lead, text reason) {
  while (!reason.empty() && (reason.back() == u'.' || reason.back() == u'\n' || reason.back() == u'\r'))
    reason.pop_back();
  return reason.empty() ? lead + u"." : lead + u": " + reason + u".";
}

text problemOnMachine(Os& os, const text& folder) {
  const text drive = folder.substr(0, 2);
  if (!os.dirExists(folder.substr(0, 3)))
    return u"Drive " + drive + u" does not exist or is not ready. Choose a folder on a drive of this computer.";

  // Down from the root to the first level that is missing: as many steps as the path has levels.
  text path = folder.substr(0, 3);
  for (const text& level : levelsOf(folder)) {
    const text candidate = path + level;
    if (os.dirExists(candidate)) {
      path = candidate + u"\\";
      continue;
    }
    if (os.fileExists(candidate))
      return u"\"" + candidate + u"\" is a file, so no folder can be made there. Choose another folder.";
    // Whether the folder can be made is known for certain only by making it; nothing else is
    // there yet, so taking it away again leaves the machine as it was.
    if (Result<> made = os.createDir(candidate); !made)
      return withReason(u"The folder \"" + folder + u"\" cannot be created", made.error());
    (void)os.removeDir(candidate);
    return text();
  }

  // The folder is there: it must take the files.
  // A probe of that name that is already there was left by a check that was stopped between
  // writing and removing it (a killed setup): it is ours, and goes now rather than stay for good.
  text probe;
  for (int n = 1; n <= 100 && probe.empty(); ++n) {
    const text name = path + u"~qhcheck" + toText(n) + u".tmp";
    if (os.dirExists(name) || (os.fileExists(name) && !os.deleteFile(name))) continue;
    probe = name;
  }
  if (probe.empty()) return text();  // a hundred probes that cannot go: writing is not in doubt
  if (Result<> written = os.writeFile(probe, {}); !written)
    return withReason(u"Setup cannot write to the folder \"" + folder + u"\"", written.error());
  (void)os.deleteFile(probe);  // one left behind goes at the next check
  return text();
}

}  // namespace

Result<text> checkFolderText(text_view typed, const FolderRules& rules) {
  text folder = normalised(typed);
  auto refuse = [](text problem) { return Error{std::move(problem)}; };

  if (folder.empty()) return refuse(u"Enter the folder to install into.");
  if (folder.size() >= 2 && folder[0] == u'\\' && folder[1] == u'\\')
    return refuse(u"Setup cannot install into a network path (" + folder +
                  u"). Choose a folder on a drive of this computer, or give the share a drive letter first.");
  if (!hasDrive(folder))
    return refuse(u"\"" + folder +
                  u"\" is not a complete path. Enter a folder that begins with its drive, such as C:\\Program "
                  u"Files\\Application.");

  const std::vector<text> levels = levelsOf(folder);
  for (const text& level : levels)
    if (text problem = problemWithName(level); !problem.empty()) return refuse(problem);

  if (!rules.allowRootFolder) {
    if (levels.empty())
      return refuse(u"Setup cannot install into the root folder of a drive (" + folder +
                    u"). Choose a folder of its own for the program.");
    text windows = rules.windowsFolder;
    while (windows.size() > 3 && windows.back() == u'\\') windows.pop_back();
    if (!windows.empty() && equalsNoCase(folder, windows))
      return refuse(u"Setup cannot install into the Windows folder (" + folder + u"). Choose another folder.");
  }

  // The most characters the folder may have so that the deepest file and the deepest folder
  // below it stay within the limits.
  const long long fileRoom = (long long)kMaxFilePath - 1 - (long long)rules.depth.file;
  const long long folderRoom =
      rules.depth.folder == 0 ? (long long)kMaxFolderPath : (long long)kMaxFolderPath - 1 - (long long)rules.depth.folder;
  const long long room = std::max(3LL, std::min(fileRoom, folderRoom));
  if ((long long)folder.size() > room)
    return refuse(u"The folder path is too long for the files to install: with the deepest of them below it, paths "
                  u"would reach " +
                  toText((long long)(folder.size() + 1 + rules.depth.file)) + u" characters, and Windows allows " +
                  toText((long long)kMaxFilePath) + u" (" + toText((long long)kMaxFolderPath) +
                  u" for a folder). Choose a folder of at most " + toText(room) + u" characters.");
  return folder;
}

Result<text> checkInstallFolder(Os& os, text_view typed, const FolderRules& rules) {
  Result<text> check = checkFolderText(typed, rules);
  if (!check) return check;
  if (text problem = problemOnMachine(os, *check); !problem.empty()) return Error{std::move(problem)};
  return check;
}

PayloadDepth payloadDepth(Os& os, const text& archivePath, const SetupConfig& config) {
  PayloadDepth depth;
  zip::Reader archive;
  if (!archive.open(os.nativePath(archivePath))) return depth;
  // Each file line looks only at the entries that begin with its prefix.
  const NamesInOrder names = namesInOrder(archive);
  const int groups = std::min(config.optionalGroupCount, kOptionalGroups);
  for (int g = 0; g <= groups; ++g) {
    for (const InstallEntry& entry : config.groupFiles[size_t(g)]) {
      const text& pattern = entry.name;
      const text& sub = entry.subFolder;
      size_t longestName = 0;  // lower-casing keeps a name's length
      const auto [first, end] = names.withPrefix(asciiLower(pattern.substr(0, pattern.find(u'*'))));
      for (size_t k = first; k < end; ++k) {
        const text& name = names.lower[names.byName[k]];
        if (name.size() > longestName && patternSelects(pattern, name)) longestName = name.size();
      }
      if (longestName == 0) continue;
      const size_t below = sub.empty() ? 0 : sub.size() + 1;
      depth.file = std::max(depth.file, below + longestName);
      depth.folder = std::max(depth.folder, sub.size());
    }
  }
  return depth;
}

}  // namespace qh::installer

#include "installer/install_traces.h"

#include <limits>

#include "shared/safe_name.h"
#include "shared/text_fields.h"

namespace qh::installer {
namespace {

// A decimal 32-bit number, as the registry's number type holds it.
bool parseInt32(const text& data, uint32_t& value) {
  constexpr long long kBad = std::numeric_limits<long long>::min();
  const long long n = toInt(data, kBad);
  if (n == kBad || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return false;
  value = uint32_t(int32_t(n));
  return true;
}

// Writes one line's value; false when the key or the value cannot be written, or when integer
// data is not a number. Unknown types and bool data other than true/false write nothing.
bool writeRegistryLine(Os& os, RegRoot root, const text& line) {
  const text field0 = textsep(line, 0, u",", true);
  const text type = asciiLower(textsep(line, 1, u",", true));
  const text name = textsep(line, 2, u",", true);
  const text data = textsep(line, 3, u",", true);
  const text key = textsep(field0, 1, u"\\", false);

  if (!os.regCreateKey(root, key)) return false;
  if (type == u"bool") {
    const text b = asciiLower(data);
    if (b == u"true") return os.regWriteDword(root, key, name, 1);
    if (b == u"false") return os.regWriteDword(root, key, name, 0);
    return true;
  }
  if (type == u"string") return os.regWriteString(root, key, name, data);
  if (type == u"integer") {
    uint32_t value = 0;
    return parseInt32(data, value) && os.regWriteDword(root, key, name, value);
  }
  return true;
}

}  // namespace

// Sub folders come from setup.ini; they must stay below the installation folder: a relative
// path whose every level is a safe name. A doubled or closing "\\" adds no level (Windows
// reads "a\\\\b" as "a\\b"), but a leading one would start at the root of the drive.
bool isSafeSubFolder(const text& sub) {
  if (sub.empty()) return true;
  if (sub.front() == u'\\' || sub.front() == u'/') return false;
  size_t start = 0;
  for (size_t i = 0; i <= sub.size(); ++i) {
    if (i < sub.size() && sub[i] != u'\\' && sub[i] != u'/') continue;
    if (i > start && !isSafeFileName(sub.data() + start, i - start)) return false;
    start = i + 1;
  }
  return true;
}

text associationExtension(const text& associationLine) {
  text ext = textsep(associationLine, 0, u"|", true);
  if (!ext.empty() && ext.front() == u'.') ext.erase(0, 1);
  return ext;
}

text ExtractionItem::line() const {
  return toText(kind) + u"," + entryName + u"," + subFolder + u"," + toText((long long)size);
}

RegRoot selectRegistryRoot(const text& field0, RegRoot current) {
  const text name = textsep(field0, 0, u"\\", true);
  if (name == u"HKEY_LOCAL_MACHINE") return RegRoot::LocalMachine;
  if (name == u"HKEY_CURRENT_USER") return RegRoot::CurrentUser;
  return current;
}

void writeRegistryValues(Os& os, const std::vector<text>& registryLines, text& errorNote, LogSink* log) {
  RegRoot root = RegRoot::CurrentUser;
  for (const text& line : registryLines) {
    const text field0 = textsep(line, 0, u",", true);
    root = selectRegistryRoot(field0, root);
    const text value = field0 + u"\\" + textsep(line, 2, u",", true);
    if (!writeRegistryLine(os, root, line)) {
      errorNote = value;
      logLine(log, u"Warning", u"cannot write registry value " + value);
    } else {
      logLine(log, u"Registry value", value);
    }
  }
}

text associationProgramPath(const text& installFolder, const text& associationLine) {
  const text target = textsep(associationLine, 1, u"|", false);
  text path = installFolder + u"\\";
  if (CountStr(target, u",") > 0) path += textsep(target, 1, u",", false) + u"\\";
  return path + textsep(target, 0, u",", true);
}

void applyFileAssociations(TextHandler& handler, const text& installFolder,
                           const std::vector<text>& associationLines,
                           const std::array<bool, kAssociationBoxes>& chosen, LogSink* log) {
  for (size_t i = 0; i < associationLines.size() && i < size_t(kAssociationBoxes); ++i) {
    if (!chosen[i]) continue;
    const text& line = associationLines[i];
    const text ext = associationExtension(line);
    // Quoted, so that a folder with blanks ("C:\Program files\...") cannot be read by the shell
    // as a shorter program path followed by arguments.
    handler.setFileAssoc(ext, u"\"" + associationProgramPath(installFolder, line) + u"\"");
    logLine(log, u"Association", u"." + ext + u" opens with " + associationProgramPath(installFolder, line));
  }
}

text shortcutName(size_t index, const text& progName, const text& entryName) {
  text name = index == 0 ? progName : entryName.substr(0, entryName.size() >= 4 ? entryName.size() - 4 : 0);
  // The program name comes from setup.ini; it must not lead a link out of its folder.
  for (char16_t& c : name)
    if (c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|')
      c = u'_';
  return isSafeFileName(name + u".lnk") ? name : text();
}

text createShortcuts(Os& os, TextHandler& handler, const std::vector<ExtractionItem>& extraction,
                     const ShortcutInputs& in, text runTarget, LogSink* log) {
  for (size_t i = 0; i < extraction.size(); ++i) {
    const ExtractionItem& item = extraction[i];
    if (item.kind <= 0) continue;
    text target = in.installFolder + u"\\" + item.subFolder;
    if (!item.subFolder.empty()) target += u"\\";
    target += item.entryName;
    if (runTarget == u"Tasks") runTarget = target;

    const text name = shortcutName(i, in.progName, item.entryName);
    if (name.empty()) continue;
    Link link;
    link.target = target;
    auto save = [&] {
      if (os.createLink(link)) logLine(log, u"Link", link.linkPath);
      else logLine(log, u"Warning", u"cannot create link " + link.linkPath);
    };
    // A link that cannot be saved leaves no trace; the program itself is installed.
    if (in.desktopShortcut) {
      link.linkPath = handler.GetWinFolder(u"allDesktop") + name + u".lnk";
      save();
    }
    if (item.kind == 1) {
      link.linkPath = handler.GetWinFolder(u"allStartup") + name + u".lnk";
      save();
    }
    link.linkPath = handler.GetWinFolder(u"allPrograms") + in.startMenuFolder + u"\\" + name + u".lnk";
    save();
  }
  return runTarget;
}

}  // namespace qh::installer

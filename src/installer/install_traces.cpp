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

enum class LineResult { Written, BadData };

// Writes one line's value. Unknown types and bool data other than true/false write nothing;
// fails when the registry refuses the write.
Result<LineResult> writeRegistryLine(Os& os, RegRoot root, const RegistryLine& line) {
  const text type = asciiLower(line.type);
  const text& name = line.name;
  const text& data = line.data;
  const text key = line.keyPath();

  auto written = [](Result<> r) -> Result<LineResult> {
    if (!r) return Error{r.error()};
    return LineResult::Written;
  };
  if (Result<> made = os.regCreateKey(root, key); !made) return Error{made.error()};
  if (type == u"bool") {
    const text b = asciiLower(data);
    if (b == u"true") return written(os.regWriteDword(root, key, name, 1));
    if (b == u"false") return written(os.regWriteDword(root, key, name, 0));
    return LineResult::Written;
  }
  if (type == u"string") return written(os.regWriteString(root, key, name, data));
  if (type == u"integer") {
    uint32_t value = 0;
    if (!parseInt32(data, value)) return LineResult::BadData;
    return written(os.regWriteDword(root, key, name, value));
  }
  return LineResult::Written;
}

// Letters, digits and the marks a file name may hold; the rest of a name from setup.ini becomes
// "_" so that it cannot lead out of its folder.
text withSafeCharacters(text name) {
  for (char16_t& c : name)
    if (c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|' || c < 0x20 || c == 0x7F)
      c = u'_';
  return name;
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

Failure failureAt(const text& place, const text& reason) {
  return Failure(reason.empty() ? place : reason + u"\r\n" + place);
}

text ExtractionItem::line() const {
  return text(1, formats::kindDigit(kind)) + u"," + entryName + u"," + subFolder + u"," + toText((long long)size);
}

RegRoot selectRegistryRoot(const RegistryLine& line, RegRoot current) {
  const text name = line.rootName();
  if (name == u"HKEY_LOCAL_MACHINE") return RegRoot::LocalMachine;
  if (name == u"HKEY_CURRENT_USER") return RegRoot::CurrentUser;
  return current;
}

void writeRegistryValues(Os& os, const std::vector<RegistryLine>& registryLines, text& errorNote, LogSink* log) {
  RegRoot root = RegRoot::CurrentUser;
  for (const RegistryLine& line : registryLines) {
    root = selectRegistryRoot(line, root);
    const text place = line.key + u"\\" + line.name;
    const Result<LineResult> written = writeRegistryLine(os, root, line);
    if (!written) {
      logLine(log, u"Warning", u"cannot write registry value " + place);
      throw failureAt(place, written.error());
    }
    switch (*written) {
      case LineResult::Written: logLine(log, u"Registry value", place); break;
      case LineResult::BadData:
        errorNote = place;
        logLine(log, u"Warning", u"cannot write registry value " + place);
        break;
    }
  }
}

text associationProgramPath(const text& installFolder, const AssociationLine& line) {
  text path = installFolder + u"\\";
  if (!line.subFolder.empty()) path += line.subFolder + u"\\";
  return path + line.program;
}

bool opensWith(const text& command, const text& program) {
  text bare;
  for (char16_t c : command)
    if (c != u'"') bare += c;
  return equalsNoCase(bare, program + u" %1");
}

text ownProgId(const text& company, const text& product, const text& ext) {
  text id;
  for (const text* part : {&company, &product, &ext}) {
    text kept;
    for (char16_t c : *part)
      if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) kept += c;
    if (!kept.empty()) id += (id.empty() ? u"" : u".") + kept;
  }
  return id;
}

namespace {

// Reads through the place the install writes to, and then through the classes root, which on
// Windows also shows the other scope's classes.
struct ClassesView {
  Os& os;
  const RegistryPlace& where;

  text key(const text& sub) const { return where.classesKey + u"\\" + sub; }
  text defaultOf(const text& sub) const {
    if (std::optional<text> v = os.regReadString(where.classesRoot, key(sub), text())) return *v;
    return os.regReadString(RegRoot::ClassesRoot, sub, text()).value_or(text());
  }
  bool exists(const text& name) const {
    return !name.empty() && (os.regKeyExists(where.classesRoot, key(name)) || os.regKeyExists(RegRoot::ClassesRoot, name));
  }
};

// Key names from setup.ini: a "\\" would reach another key.
text keyName(text name) {
  for (char16_t& c : name)
    if (c == u'\\' || c < 0x20) c = u'_';
  return name;
}

void writeString(Os& os, RegRoot root, const text& key, const text& name, const text& value) {
  if (Result<> written = os.regWriteString(root, key, name, value); !written)
    throw failureAt(regRootName(root) + u"\\" + key, written.error());
}

}  // namespace

AssociationPlan planAssociation(Os& os, const AssociationInputs& in, const AssociationLine& line) {
  const ClassesView classes{os, in.where};
  const text ext = line.bareExtension();
  const text own = ownProgId(in.company, in.progName, ext);
  auto ours = [&](const text& name) {
    if (equalsNoCase(name, own)) return true;
    const text command = classes.defaultOf(name + u"\\shell\\open\\command");
    for (const text& folder : in.ourFolders)
      if (opensWith(command, associationProgramPath(folder, line))) return true;
    return false;
  };
  const text current = classes.defaultOf(u"." + ext);
  if (classes.exists(current)) {
    if (!ours(current)) return {own, false};
    return {current, true};  // ours from an earlier install: kept under its name
  }
  const text classic = ext + u"file";
  if (!classes.exists(classic) || ours(classic)) return {classic, true};
  return {own, true};
}

void applyFileAssociations(Os& os, const AssociationInputs& in, std::span<const AssociationLine> associationLines,
                           const std::array<bool, kAssociationBoxes>& chosen, text& errorNote, LogSink* log) {
  const RegistryPlace& where = in.where;
  const text capabilities =
      where.softwareKey + u"\\" + keyName(in.company) + u"\\" + keyName(in.progName) + u"\\Capabilities";
  bool any = false;
  for (size_t i = 0; i < associationLines.size() && i < size_t(kAssociationBoxes); ++i) {
    if (!chosen[i]) continue;
    const AssociationLine& line = associationLines[i];
    const text ext = line.bareExtension();
    if (isExecutableExtension(ext)) {
      errorNote = u"the association of \"." + ext + u"\" (not made: it would start the program in place of others)";
      logLine(log, u"Warning", errorNote);
      continue;
    }
    const AssociationPlan plan = planAssociation(os, in, line);
    const text program = associationProgramPath(in.installFolder, line);
    const text cls = where.classesKey + u"\\" + plan.progId;
    const text dotExt = where.classesKey + u"\\." + ext;
    // The classic class describes itself by its name, as it always did.
    writeString(os, where.classesRoot, cls, text(),
                plan.progId == ext + u"file" ? plan.progId : in.progName + u" (." + ext + u")");
    writeString(os, where.classesRoot, cls + u"\\DefaultIcon", text(), program + u",0");
    // Quoted, so that a folder with blanks ("C:\Program files\...") cannot be read by the shell
    // as a shorter program path followed by arguments, and so is the document's name.
    writeString(os, where.classesRoot, cls + u"\\shell\\open\\command", text(), u"\"" + program + u"\" \"%1\"");
    writeString(os, where.classesRoot, dotExt + u"\\OpenWithProgids", plan.progId, text());
    if (plan.takesDefault) writeString(os, where.classesRoot, dotExt, text(), plan.progId);
    writeString(os, where.softwareRoot, capabilities + u"\\FileAssociations", u"." + ext, plan.progId);
    logLine(log, u"Association", u"." + ext + u" opens with " + program + u" (" + plan.progId +
                                     (plan.takesDefault ? u")" : u", offered beside the program that has it)"));
    any = true;
  }
  if (!any) return;
  writeString(os, where.softwareRoot, capabilities, u"ApplicationName", in.progName);
  writeString(os, where.softwareRoot, capabilities, u"ApplicationDescription", in.progName);
  writeString(os, where.softwareRoot, where.softwareKey + u"\\RegisteredApplications",
              ownProgId(in.company, in.progName, text()), capabilities);
  os.notifyAssociationsChanged();
}

text shortcutName(size_t index, const text& progName, const text& entryName) {
  // The program name comes from setup.ini; it must not lead a link out of its folder.
  const text name =
      withSafeCharacters(index == 0 ? progName : entryName.substr(0, entryName.size() >= 4 ? entryName.size() - 4 : 0));
  return isSafeFileName(name + u".lnk") ? name : text();
}

text safeStartMenuFolder(const text& name) {
  text folder;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != u'\\' && name[i] != u'/') continue;
    text level = withSafeCharacters(name.substr(start, i - start));
    start = i + 1;
    if (level.empty()) continue;
    // Windows would drop closing dots and blanks (".." would climb a level); a device name
    // would not be a folder at all.
    while (!level.empty() && (level.back() == u'.' || level.back() == u' ')) level.pop_back();
    if (level.empty() || !isSafeFileName(level)) level = u"_" + level;
    if (!isSafeFileName(level)) level = u"_";
    folder += (folder.empty() ? u"" : u"\\") + level;
  }
  return folder;
}

text createShortcuts(Os& os, TextHandler& handler, const std::vector<ExtractionItem>& extraction,
                     const ShortcutInputs& in, text runTarget, LogSink* log) {
  for (size_t i = 0; i < extraction.size(); ++i) {
    const ExtractionItem& item = extraction[i];
    if (item.kind == FileKind::Copy) continue;
    text target = in.installFolder + u"\\" + item.subFolder;
    if (!item.subFolder.empty()) target += u"\\";
    target += item.entryName;
    if (runTarget == u"Tasks") runTarget = target;

    const text name = shortcutName(i, in.progName, item.entryName);
    if (name.empty()) continue;
    Link link;
    link.target = target;
    auto save = [&](const text& path) {
      link.linkPath = path;
      if (Result<> made = os.createLink(link); !made) {
        logLine(log, u"Warning", u"cannot create link " + path);
        throw failureAt(path, made.error());
      }
      logLine(log, u"Link", path);
    };
    if (in.desktopShortcut) save(handler.GetWinFolder(u"allDesktop") + name + u".lnk");
    if (item.kind == FileKind::Startup) save(handler.GetWinFolder(u"allStartup") + name + u".lnk");
    save(handler.GetWinFolder(u"allPrograms") + in.startMenuFolder + u"\\" + name + u".lnk");
  }
  return runTarget;
}

}  // namespace qh::installer

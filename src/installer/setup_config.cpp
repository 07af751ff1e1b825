/*
 * Reads and writes setup.ini, a line-based configuration. Reading checks the header, then walks
 * the remaining lines, each key changing SetupConfig fields. Some keys build on values set
 * earlier, so line order matters. Headings other than [Registry] and [Minimal] open numbered
 * optional groups, and later file lines join the group open at that point. Writing turns a builder
 * project into lines in the order the reader needs: header, identity keys, registry lines, each
 * group with its files, then associations.
 */
#include "installer/setup_config.h"

#include "builder/file_entry.h"
#include "builder/registry_entry.h"
#include "shared/text_fields.h"
#include "shared/text_file.h"

namespace qh::installer {
namespace {

text fileKind(const text& key) {
  if (key == u"file") return u"0";
  if (key == u"startup") return u"1";
  if (key == u"scr") return u"2";
  if (key == u"app") return u"3";
  return text();
}

// Optional groups are numbered from 1 in heading order, and files before any such heading land in
// group 0. Headings past kOptionalGroups still raise the count but get no caption, and readLine
// then drops their files. The caption strips the first and last characters, the brackets.
void readSectionHeader(const text& value, SetupConfig& config) {
  const text lower = asciiLower(value);
  if (lower == u"[registry]" || lower == u"[minimal]") return;
  ++config.optionalGroupCount;
  if (config.optionalGroupCount > kOptionalGroups) return;
  config.groupCaptions[config.optionalGroupCount] = value.size() >= 2 ? value.substr(1, value.size() - 2) : text();
}

void readLine(const text& line, const ReadOptions& options, SetupConfig& config) {
  const text key = asciiLower(textsep(line, 0, u"=", true));
  const text value = textsep(line, 1, u"=", false);

  if (key == u"progname") {
    config.progName = value;
    config.associationPrompt += u" " + value;
  }
  // Version uses what came before it. With programFilesFolder "C:\Program Files\", Company=Acme,
  // ProgName=Tool and Version=1.2, the folder becomes "C:\Program Files\Acme\Tool" and the heading
  // "Tool v1.2 Setup". A Version line placed earlier leaves these out.
  if (key == u"version") {
    config.setupHeading = config.progName + u" v" + value + (options.uninstallMode ? u" Uninstall" : u" Setup");
    config.welcomeLine += config.progName + u" setup program.";
    config.installFolder += config.progName;
    config.startMenuFolder = config.progName;
  }
  if (key == u"feedback" && options.uninstallMode) {
    config.feedbackTarget = value == u"me" ? options.defaultFeedbackAddress : value;
  }
  if (key == u"company") {
    config.installFolder += value + u"\\";
    config.publisher = value;
  }
  // Replaces the folder outright, dropping any company or program name already appended.
  if (key == u"scr") config.installFolder = options.systemFolder;
  if (key == u"associate") config.associationLines.push_back(value);
  if (key == u"key") config.registryLines.push_back(value);
  // The group count at the moment the line is read decides which group the file joins.
  if (const text kind = fileKind(key); !kind.empty() && config.optionalGroupCount <= kOptionalGroups) {
    config.groupFiles[config.optionalGroupCount].push_back(kind + u"," + value);
  }
  // Any value beginning with '[' is read as a section heading.
  if (!value.empty() && value.front() == u'[') readSectionHeader(value, config);
}

}  // namespace

// The comparison is exact and case-sensitive.
bool acceptedHeader(text_view firstLine) {
  return firstLine == u"[Heron Installer v2.00]" || firstLine == u"[Quill-Heron Installer v1.00]" ||
         firstLine == u"[Quill-Heron Installer v1.10]";
}

ReadResult readSetupIniLines(const std::vector<text>& lines, const ReadOptions& options, SetupConfig& config) {
  if (lines.empty() || !acceptedHeader(lines.front())) return ReadResult::InvalidHeader;
  config.installFolder = options.programFilesFolder;
  // A file holding only its header reads as if one empty line followed; an empty line changes
  // nothing, so the remaining lines are simply walked.
  for (size_t i = 1; i < lines.size(); ++i) readLine(lines[i], options, config);
  return ReadResult::Ok;
}

ReadResult readSetupIni(Os& os, const text& path, const ReadOptions& options, SetupConfig& config) {
  std::vector<text> lines;
  // A file that cannot be read is reported the same way as a bad header.
  if (!readTextFile(os, path, lines)) return ReadResult::InvalidHeader;
  return readSetupIniLines(lines, options, config);
}

// ---- writing ---------------------------------------------------------------------------------

namespace {

// "HKEY_CURRENT_USER\Software\Acme\Colour= blue (string)" -> "Key=HKEY_CURRENT_USER\Software\Acme,string,Colour,blue".
// The entry is read with the builder's own parser, so key, name and data come out as the
// editor shows them (data holding a path does not tear the key apart).
text registryLine(const text& entry) {
  const builder::RegistryEntry e = builder::parseRegistryEntry(entry);
  text type;
  if (auto t = e.type()) {
    switch (*t) {
      case builder::RegType::String: type = u"string,"; break;
      case builder::RegType::Boolean: type = u"bool,"; break;
      case builder::RegType::Integer: type = u"integer,"; break;
    }
  }
  // With no type, the type field is left out entirely, giving "Key=path,name,value".
  return u"Key=" + e.keyPath() + u"," + type + e.name + u"," + e.value;
}

text fileLineKey(builder::FileKind kind) {
  switch (kind) {
    case builder::FileKind::Copy: return u"File=";
    // Desktop entries are written as App=, which fileKind reads back as kind 3.
    case builder::FileKind::Desktop: return u"App=";
    case builder::FileKind::Startup: return u"Startup=";
    case builder::FileKind::Screensaver: return u"Scr=";
  }
  return text();
}

// "Minimal: C:\build\readme.txt,docs (copy)" -> "File=readme.txt,docs"; empty when the kind is unknown.
text fileLine(const builder::FileEntry& e) {
  const auto kind = e.kind();
  // setupIniLines leaves out the empty line returned for an unknown kind.
  if (!kind) return text();
  text line = fileLineKey(*kind) + e.fileName();
  if (!e.subFolder.empty()) line += u"," + e.subFolder;
  return line;
}

}  // namespace

std::vector<text> setupIniLines(const SetupIniProject& p) {
  // Company and ProgName come before Version, because readLine builds the folder and heading from
  // them when it reaches Version.
  std::vector<text> lines{kSetupIniHeader};
  if (!p.company.empty()) lines.push_back(u"Company=" + p.company);
  lines.push_back(u"ProgName=" + p.progName);
  if (!p.version.empty()) lines.push_back(u"Version=" + p.version);
  if (!p.feedback.empty()) lines.push_back(u"Feedback=" + p.feedback);
  lines.push_back(text());
  if (!p.registry.empty()) lines.push_back(u"[Registry]");
  for (const text& entry : p.registry) lines.push_back(registryLine(entry));
  for (const text& group : p.groups) {
    lines.push_back(text());
    lines.push_back(u"[" + group + u"]");
    // Each group scans every file again and keeps those whose parsed group equals it, so files
    // naming a group not in p.groups are never written.
    for (const text& line : p.files) {
      const builder::FileEntry entry = builder::parseFileEntry(line);
      if (entry.group != group) continue;
      if (text fileText = fileLine(entry); !fileText.empty()) lines.push_back(fileText);
    }
  }
  // Associations go last, since the reader takes Associate lines whatever group is open.
  for (const text& line : p.associations) {
    const builder::AssocEntry entry = builder::parseAssocEntry(line);
    lines.push_back(u"Associate=" + entry.extension + u"|" + entry.program);
  }
  return lines;
}

bool writeSetupIni(Os& os, const text& path, const SetupIniProject& project) {
  return writeTextFile(os, path, setupIniLines(project));
}

}  // namespace qh::installer

/*
 * Converts a Project to and from the lines of the project file and reads its file entries against
 * the disk. projectFileLines writes the header, the fixed details and the scope lines, then the
 * optional lines only when they differ from their defaults, then the four lists. readProjectLines
 * sends each line after the first through splitKeyValue and sets the matching field or appends to
 * the matching list, so a caller that loads into a used Project must reset it first. Associations
 * change form in both directions: stored as "extension > program" in the model, and written in the
 * file's association form.
 */
#include "builder/project_file.h"

#include "builder/entries.h"

namespace qh::builder {

formats::FileEntry readFileEntry(Os& os, text_view line) {
  // Only the disk decides how a comma in the line splits path and sub folder.
  return parseFileEntry(line, [&os](const text& path) { return os.fileExists(path); });
}

std::vector<formats::FileEntry> readFileEntries(Os& os, const std::vector<text>& lines) {
  std::vector<formats::FileEntry> entries;
  // One entry per line, in the lines' order.
  for (const text& line : lines) entries.push_back(readFileEntry(os, line));
  return entries;
}

bool isProjectHeader(text_view line) {
  const text lower = asciiLower(line);
  // A substring search, so any text before the tag and any minor version after "v1." or "v2."
  // still match.
  return lower.find(u"[crateline project v1.") != text::npos || lower.find(u"[crateline project v2.") != text::npos;
}

KeyValue splitKeyValue(text_view line) {
  const size_t eq = line.find(u'=');
  // With no "=", "Logo" becomes key "logo" and value "Logo".
  if (eq == text_view::npos) return {asciiLower(line), text(line)};
  // Only the first "=" splits, so "Registry=a=b" gives the value "a=b".
  return {asciiLower(line.substr(0, eq)), text(line.substr(eq + 1))};
}

std::vector<text> projectFileLines(const Project& p) {
  std::vector<text> lines = {
      text(kProjectHeader),       u"Company=" + p.company,     u"ProgName=" + p.progName,
      u"Version=" + p.version,
  };
  for (text& line : formats::scopeLines(p.scope, p.x64)) lines.push_back(std::move(line));
  // These four are always written, even when empty.
  for (text line : {u"Logo=" + p.logo, u"Icon=" + p.icon, u"Agreement=" + p.agreement, u"Feedback=" + p.feedback})
    lines.push_back(std::move(line));
  if (p.allowRootFolder) lines.push_back(u"AllowRootFolder=1");
  if (p.compression == Compression::Fast) lines.push_back(u"Compression=fast");
  if (!p.copyright.empty()) lines.push_back(u"Copyright=" + p.copyright);
  for (const auto& g : p.groups) lines.push_back(u"Group=" + g);
  for (const auto& f : p.files) lines.push_back(u"File=" + f);
  // Each stored association is parsed and written again in the file's form.
  for (const auto& a : p.associations) lines.push_back(u"Associate=" + assocFileValue(parseAssocEntry(a)));
  for (const auto& r : p.registry) lines.push_back(u"Registry=" + r);
  return lines;
}

void readProjectLines(const std::vector<text>& lines, Project& p) {
  // Index 0 is the header. Unknown keys are ignored and a repeated detail key keeps its last
  // value. An unparsable scope falls back to Machine, "fast" in any case selects fast compression,
  // and only exactly "1" allows the root folder.
  for (size_t i = 1; i < lines.size(); ++i) {
    auto [key, value] = splitKeyValue(lines[i]);
    if (key == u"company") p.company = value;
    else if (key == u"progname") p.progName = value;
    else if (key == u"version") p.version = value;
    else if (key == u"feedback") p.feedback = value;
    else if (key == u"copyright") p.copyright = value;
    else if (key == u"agreement") p.agreement = value;
    else if (key == u"logo") p.logo = value;
    else if (key == u"icon") p.icon = value;
    else if (key == u"scope") p.scope = formats::parseScope(value).value_or(formats::InstallScope::Machine);
    else if (key == u"arch") p.x64 = formats::parseArch64(value);
    else if (key == u"allowrootfolder") p.allowRootFolder = value == u"1";
    else if (key == u"compression")
      p.compression = asciiLower(value) == u"fast" ? Compression::Fast : Compression::Small;
    else if (key == u"group") p.groups.push_back(value);
    else if (key == u"file") p.files.push_back(value);
    else if (key == u"registry") p.registry.push_back(value);
    else if (key == u"associate") p.associations.push_back(parseAssocFileValue(value).format());
  }
}

}  // namespace qh::builder

/*
 * Reads and writes the project's file-entry and association lines. parseFileEntry takes the group
 * from before the first ": " and the kind text from after the last " (". It then hands the rest to
 * splitPathAndSubFolder, which uses the optional disk probe to decide where the sub folder begins.
 * FileEntry::format writes the kind text back exactly as it was read, while formatFileEntry builds
 * a fresh line from a FileKind.
 */
#include "formats/file_entry.h"

namespace qh::formats {

namespace {

constexpr text_view kGroupSep = u": ";
constexpr text_view kKindSep = u" (";

// Splits "path[,sub]". Without a probe, or when no candidate exists, the sub folder begins
// after the first "," as the layout was always read.
void splitPathAndSubFolder(text_view body, const FileProbe& fileExists, FileEntry& out) {
  const size_t firstComma = body.find(u',');
  if (firstComma == text_view::npos) {
    out.path = text(body);
    return;
  }
  if (fileExists) {
    if (fileExists(text(body))) {
      out.path = text(body);
      return;
    }
    // Candidates are tried from the whole body first, then cut at each "," from left to right. For
    // "C:\a,b\x.exe,bin", where only C:\a,b\x.exe exists, the path becomes that file and the sub
    // folder becomes "bin".
    for (size_t at = firstComma; at != text_view::npos; at = body.find(u',', at + 1)) {
      text candidate(body.substr(0, at));
      if (fileExists(candidate)) {
        out.path = std::move(candidate);
        out.subFolder = text(body.substr(at + 1));
        return;
      }
    }
  }
  out.path = text(body.substr(0, firstComma));
  out.subFolder = text(body.substr(firstComma + 1));
}

}  // namespace

text FileEntry::fileName() const {
  const size_t slash = path.rfind(u'\\');
  // A path with no "\" is its own file name.
  return slash == text::npos ? path : path.substr(slash + 1);
}

text FileEntry::program() const { return subFolder.empty() ? fileName() : fileName() + u"," + subFolder; }

text FileEntry::format() const {
  text line = group + text(kGroupSep) + path;
  if (!subFolder.empty()) line += u"," + subFolder;
  if (!kindText.empty()) line += text(kKindSep) + kindText;
  return line;
}

FileEntry parseFileEntry(text_view line, const FileProbe& fileExists) {
  FileEntry e;
  text_view body = line;
  const size_t groupEnd = line.find(kGroupSep);
  if (groupEnd != text_view::npos) {
    e.group = text(line.substr(0, groupEnd));
    body = line.substr(groupEnd + kGroupSep.size());
  }
  const size_t kindAt = body.rfind(kKindSep);
  if (kindAt != text_view::npos) {
    e.kindText = text(body.substr(kindAt + kKindSep.size()));
    body = body.substr(0, kindAt);
  }
  splitPathAndSubFolder(body, fileExists, e);
  return e;
}

text formatFileEntry(const text& group, const text& path, const text& subFolder, FileKind kind) {
  text line = group + text(kGroupSep) + path;
  if (!subFolder.empty()) line += u"," + subFolder;
  return line + kindSuffix(kind);
}

AssocEntry parseAssocEntry(text_view line) {
  const size_t at = line.find(u" > ");
  // Without " > " the whole line becomes the extension and the program stays empty.
  if (at == text_view::npos) return {text(line), {}};
  return {text(line.substr(0, at)), text(line.substr(at + 3))};
}

AssocEntry parseAssocFileValue(text_view value) {
  const size_t bar = value.find(u'|');
  // Without a "|" both fields get the whole value.
  if (bar == text_view::npos) return {text(value), text(value)};
  text_view rest = value.substr(bar + 1);
  return {text(value.substr(0, bar)), text(rest.substr(0, rest.find(u'|')))};
}

text assocFileValue(const AssocEntry& entry) { return entry.extension + u"|" + entry.program; }

}  // namespace qh::formats

#include "formats/install_entry.h"

#include <algorithm>
#include <vector>

namespace qh::formats {
namespace {

// "name[,rest]" -> name and rest.
void splitAtComma(text_view s, text& first, text& rest) {
  const size_t comma = s.find(u',');
  first = text(s.substr(0, comma));
  rest = comma == text_view::npos ? text() : text(s.substr(comma + 1));
}

bool isTypeWord(text_view word) {
  return equalsNoCase(word, u"string") || equalsNoCase(word, u"bool") || equalsNoCase(word, u"integer");
}

}  // namespace

std::optional<InstallEntry> parseInstallEntry(text_view line) {
  const size_t eq = line.find(u'=');
  if (eq == text_view::npos) return std::nullopt;
  const std::optional<FileKind> kind = kindFromIniKey(line.substr(0, eq));
  if (!kind) return std::nullopt;
  InstallEntry e;
  e.kind = *kind;
  splitAtComma(line.substr(eq + 1), e.name, e.subFolder);
  return e;
}

text formatInstallEntry(const InstallEntry& e) {
  text line = kindIniKey(e.kind) + u"=" + e.name;
  if (!e.subFolder.empty()) line += u"," + e.subFolder;
  return line;
}

text RegistryLine::rootName() const { return key.substr(0, key.find(u'\\')); }

text RegistryLine::keyPath() const {
  const size_t slash = key.find(u'\\');
  return slash == text::npos ? text() : key.substr(slash + 1);
}

RegistryLine parseRegistryLine(text_view value) {
  std::vector<text> fields;
  size_t start = 0;
  // Key, type and name end at their ","; the data is what is left.
  while (fields.size() < 3) {
    const size_t comma = value.find(u',', start);
    if (comma == text_view::npos) break;
    fields.push_back(text(value.substr(start, comma - start)));
    start = comma + 1;
  }
  fields.push_back(text(value.substr(std::min(start, value.size()))));
  RegistryLine r;
  switch (fields.size()) {
    case 4: r = {fields[0], fields[1], fields[2], fields[3]}; break;
    case 3: r = {fields[0], text(), fields[1], fields[2]}; break;
    case 2: r = {fields[0], text(), fields[1], text()}; break;
    default: r.key = fields[0]; break;
  }
  // A line without a type word is the builder's form for a type it did not know; data holding
  // "," makes it look one field longer, so a second field that is no type word starts the name.
  if (fields.size() == 4 && !isTypeWord(fields[1])) r = {fields[0], text(), fields[1], fields[2] + u"," + fields[3]};
  return r;
}

text formatRegistryLine(const RegistryLine& r) {
  return r.key + u"," + (r.type.empty() ? text() : r.type + u",") + r.name + u"," + r.data;
}

text AssociationLine::bareExtension() const {
  return !extension.empty() && extension.front() == u'.' ? extension.substr(1) : extension;
}

AssociationLine parseAssociationLine(text_view value) {
  AssociationLine a;
  const size_t bar = value.find(u'|');
  a.extension = text(value.substr(0, bar));
  if (bar != text_view::npos) splitAtComma(value.substr(bar + 1), a.program, a.subFolder);
  return a;
}

text formatAssociationLine(const AssociationLine& a) {
  text line = a.extension + u"|" + a.program;
  if (!a.subFolder.empty()) line += u"," + a.subFolder;
  return line;
}

}  // namespace qh::formats

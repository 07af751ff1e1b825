#include "builder/deploy/setup_ini_mapping.h"

#include "builder/entries.h"

namespace qh::builder::deploy {
namespace {

// "HKEY_CURRENT_USER\Software\Acme\Colour= blue (string)" -> "HKEY_CURRENT_USER\Software\Acme,string,Colour,blue".
// The entry is read with the editor's own parser, so key, name and data come out as the editor
// shows them (data holding a path does not tear the key apart). An unknown type writes neither
// the word nor its comma.
text registryValue(const text& entry) {
  const RegistryEntry e = parseRegistryEntry(entry);
  text type;
  if (auto t = e.type()) {
    switch (*t) {
      case RegType::String: type = u"string,"; break;
      case RegType::Boolean: type = u"bool,"; break;
      case RegType::Integer: type = u"integer,"; break;
    }
  }
  return e.keyPath() + u"," + type + e.name + u"," + e.value;
}

char16_t kindDigit(FileKind kind) {
  switch (kind) {
    case FileKind::Copy: return u'0';
    case FileKind::Startup: return u'1';
    case FileKind::Screensaver: return u'2';
    case FileKind::Desktop: return u'3';
  }
  return u'0';
}

}  // namespace

formats::SetupIniContent setupIniContent(const Project& p) {
  formats::SetupIniContent c;
  c.company = p.company;
  c.progName = p.progName;
  c.version = p.version;
  c.feedback = p.feedback;
  c.allowRootFolder = p.allowRootFolder;
  for (const text& entry : p.registry) c.registry.push_back(registryValue(entry));
  for (const text& group : p.groups) {
    formats::SetupIniGroup g{group, {}};
    for (const text& line : p.files) {
      const FileEntry entry = parseFileEntry(line);
      const auto kind = entry.kind();
      if (entry.group != group || !kind) continue;
      text file = text(1, kindDigit(*kind)) + u"," + entry.fileName();
      if (!entry.subFolder.empty()) file += u"," + entry.subFolder;
      g.files.push_back(std::move(file));
    }
    c.groups.push_back(std::move(g));
  }
  for (const text& line : p.associations) {
    const AssocEntry entry = parseAssocEntry(line);
    c.associations.push_back(entry.extension + u"|" + entry.program);
  }
  return c;
}

bool writeSetupIni(Os& os, const text& path, const Project& project) {
  return formats::writeSetupIni(os, path, setupIniContent(project));
}

}  // namespace qh::builder::deploy

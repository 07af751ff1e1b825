#include "builder/deploy/setup_ini_mapping.h"

#include "builder/entries.h"

namespace qh::builder::deploy {
namespace {

// "HKEY_CURRENT_USER\Software\Acme\Colour= blue (string)" -> key "HKEY_CURRENT_USER\Software\Acme",
// type "string", name "Colour", data "blue". The entry is read with the editor's own parser, so
// key, name and data come out as the editor shows them (data holding a path does not tear the
// key apart). An unknown type has no word.
formats::RegistryLine registryLine(const text& entry) {
  const RegistryEntry e = parseRegistryEntry(entry);
  text type;
  if (auto t = e.type()) {
    switch (*t) {
      case RegType::String: type = u"string"; break;
      case RegType::Boolean: type = u"bool"; break;
      case RegType::Integer: type = u"integer"; break;
    }
  }
  return {e.keyPath(), type, e.name, e.value};
}

// The program of an association is the file entry's "name[,sub folder]".
formats::AssociationLine associationLine(const text& entry) {
  const AssocEntry e = parseAssocEntry(entry);
  const size_t comma = e.program.find(u',');
  return {e.extension, e.program.substr(0, comma), comma == text::npos ? text() : e.program.substr(comma + 1)};
}

}  // namespace

formats::SetupIniContent setupIniContent(const Project& p, const std::vector<FileEntry>& files) {
  formats::SetupIniContent c;
  c.company = p.company;
  c.progName = p.progName;
  c.version = p.version;
  c.feedback = p.feedback;
  c.allowRootFolder = p.allowRootFolder;
  c.scope = p.scope;
  c.x64 = p.x64;
  for (const text& entry : p.registry) c.registry.push_back(registryLine(entry));
  for (const text& group : p.groups) {
    formats::SetupIniGroup g{group, {}};
    for (const FileEntry& entry : files) {
      const auto kind = entry.kind();
      if (entry.group != group || !kind) continue;
      g.files.push_back({*kind, entry.fileName(), entry.subFolder});
    }
    c.groups.push_back(std::move(g));
  }
  for (const text& line : p.associations) c.associations.push_back(associationLine(line));
  return c;
}

Result<> writeSetupIni(Os& os, const text& path, const Project& project) {
  return formats::writeSetupIni(os, path, setupIniContent(project, readFileEntries(os, project.files)));
}

}  // namespace qh::builder::deploy

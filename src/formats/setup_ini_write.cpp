/*
 * Builds the lines of setup.ini from a SetupIniContent and writes them out with writeTextFile.
 * Optional keys appear only when they are set. The [Registry] section is written only when it has
 * values. Each group then gets its own section, and the Associate= lines come after all of them.
 */
#include "formats/setup_ini.h"

#include <algorithm>

#include "shared/text_file.h"

// The builder's half of setup.ini, in a file of its own so that the installer, which only
// reads it, does not carry the writer nor the builder's rule for group names.
namespace qh::formats {

Result<> checkGroupName(text_view name) {
  const text quoted = u"\"" + text(name) + u"\"";
  // Compared without regard to case, so any casing of the registry section's name is refused.
  if (equalsNoCase(name, kRegistrySection))
    return Error{u"The group name " + quoted + u" is taken: setup.ini keeps its registry values under it."};
  if (name.find(u'=') != text_view::npos)
    return Error{u"The group name " + quoted + u" holds \"=\", which a section name of setup.ini cannot hold."};
  return {};
}

std::vector<text> setupIniLines(const SetupIniContent& c) {
  std::vector<text> lines{kSetupIniHeader};
  if (!c.company.empty()) lines.push_back(u"Company=" + c.company);
  lines.push_back(u"ProgName=" + c.progName);
  if (!c.version.empty()) lines.push_back(u"Version=" + c.version);
  for (text& line : scopeLines(c.scope, c.x64)) lines.push_back(std::move(line));
  if (!c.feedback.empty()) lines.push_back(u"Feedback=" + c.feedback);
  if (c.allowRootFolder) lines.push_back(u"AllowRootFolder=1");
  lines.push_back(text());
  if (!c.registry.empty()) lines.push_back(u"[Registry]");
  for (const RegistryLine& value : c.registry) lines.push_back(u"Key=" + formatRegistryLine(value));
  std::vector<const SetupIniGroup*> groups;
  for (const SetupIniGroup& group : c.groups) groups.push_back(&group);
  // Pointers are reordered so c.groups stays as given, and required groups move to the front. Both
  // parts keep their order: A, R1, B, R2 with R1 and R2 required becomes R1, R2, A, B.
  std::stable_partition(groups.begin(), groups.end(), [](const SetupIniGroup* g) { return isRequiredGroup(g->name); });
  for (const SetupIniGroup* g : groups) {
    const SetupIniGroup& group = *g;
    lines.push_back(text());
    lines.push_back(u"[" + group.name + u"]");
    for (const InstallEntry& entry : group.files) lines.push_back(formatInstallEntry(entry));
  }
  for (const AssociationLine& value : c.associations) lines.push_back(u"Associate=" + formatAssociationLine(value));
  return lines;
}

Result<> writeSetupIni(Os& os, const text& path, const SetupIniContent& content) {
  return writeTextFile(os, path, setupIniLines(content));
}

}  // namespace qh::formats

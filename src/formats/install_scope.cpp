/*
 * Maps InstallScope and the 64-bit flag to and from the words of the Scope= and Arch= lines, and
 * lists which of those lines a file should hold.
 */
#include "formats/install_scope.h"

namespace qh::formats {

text formatScope(InstallScope scope) {
  switch (scope) {
    case InstallScope::User: return u"user";
    case InstallScope::Ask: return u"ask";
    case InstallScope::Machine: break;
  }
  // Any value outside the listed cases also comes out as "machine".
  return u"machine";
}

std::optional<InstallScope> parseScope(text_view value) {
  for (InstallScope s : {InstallScope::Machine, InstallScope::User, InstallScope::Ask})
    if (equalsNoCase(value, formatScope(s))) return s;
  return std::nullopt;
}

bool parseArch64(text_view value) { return equalsNoCase(value, kArch64); }

std::vector<text> scopeLines(InstallScope scope, bool x64) {
  std::vector<text> lines;
  if (scope != InstallScope::Machine) lines.push_back(u"Scope=" + formatScope(scope));
  if (x64) lines.push_back(text(u"Arch=") + kArch64);
  return lines;
}

}  // namespace qh::formats

// The typed entries of a setup back in their setup.ini layout, so that a test can compare a
// whole list with the lines it expects.
#pragma once

#include <vector>

#include "formats/install_entry.h"

namespace qh::test {

inline std::vector<text> texts(const std::vector<formats::InstallEntry>& entries) {
  std::vector<text> out;
  for (const auto& e : entries) out.push_back(formats::formatInstallEntry(e));
  return out;
}

inline std::vector<text> texts(const std::vector<formats::RegistryLine>& lines) {
  std::vector<text> out;
  for (const auto& l : lines) out.push_back(formats::formatRegistryLine(l));
  return out;
}

inline std::vector<text> texts(const std::vector<formats::AssociationLine>& lines) {
  std::vector<text> out;
  for (const auto& l : lines) out.push_back(formats::formatAssociationLine(l));
  return out;
}

}  // namespace qh::test

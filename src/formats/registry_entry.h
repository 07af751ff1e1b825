// The layout of a registry entry of a project:
//   root "\" key path "\" value name "= " data " (" type ")"
//   HKEY_CURRENT_USER\Software\Example\Colour= blue (string)
// Root, key and name come from the text before the first "= ", so data holding "\" (a path)
// does not move them; the type is what follows the last " (".
#pragma once

#include <optional>

#include "base/text.h"

namespace qh::formats {

enum class RegType { String, Boolean, Integer };

// " (string)", " (boolean)", " (integer)".
text regTypeSuffix(RegType type);
std::optional<RegType> regTypeFromText(text_view typeText);

struct RegistryEntry {
  text root;
  text key;       // without leading or closing "\"
  text name;
  text value;
  text typeText;  // "string)" ...; empty when the entry has no " ("

  std::optional<RegType> type() const { return regTypeFromText(typeText); }
  // Root and key path, as the installer opens the key: "HKEY_CURRENT_USER\Software\Example".
  text keyPath() const { return key.empty() ? root : root + u"\\" + key; }
};

RegistryEntry parseRegistryEntry(text_view line);
// A key that already ends with "\" gets no second one.
text formatRegistryEntry(const text& root, const text& key, const text& name, const text& value, RegType type);

}  // namespace qh::formats

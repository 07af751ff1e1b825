// The builder works on its lists in the shared line layouts; these are their names here.
#pragma once

#include "formats/file_entry.h"
#include "formats/registry_entry.h"

namespace qh::builder {

using formats::AssocEntry;
using formats::FileEntry;
using formats::FileKind;
using formats::FileProbe;
using formats::formatFileEntry;
using formats::formatRegistryEntry;
using formats::kindFromText;
using formats::kindSuffix;
using formats::parseAssocEntry;
using formats::parseAssocFileValue;
using formats::assocFileValue;
using formats::parseFileEntry;
using formats::parseRegistryEntry;
using formats::RegistryEntry;
using formats::RegType;
using formats::regTypeFromText;
using formats::regTypeSuffix;

// The roots a registry entry may name, in the order the root pickers offer them.
inline constexpr text_view kRegistryRoots[] = {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};

}  // namespace qh::builder

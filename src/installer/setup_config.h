// The installer reads its configuration through the shared setup.ini reader; these are its
// names here.
#pragma once

#include "formats/setup_ini.h"

namespace qh::installer {

using formats::AssociationLine;
using formats::FileKind;
using formats::InstallEntry;
using formats::RegistryLine;
using formats::acceptedHeader;
using formats::kAssociationBoxes;
using formats::kOptionalGroups;
using formats::kSetupIniHeader;
using formats::readSetupIni;
using formats::readSetupIniLines;
using formats::ReadOptions;
using formats::SetupConfig;

}  // namespace qh::installer

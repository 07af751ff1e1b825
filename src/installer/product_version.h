// How the version being installed stands to the version already installed, and which of the
// three runs over an installation that gives: an upgrade, a repair or a downgrade.
#pragma once

#include "base/text.h"

namespace qh::installer {

enum class VersionOrder {
  Older,      // the first is older than the second
  Same,
  Newer,
  Different,  // one of them is not made of dotted numbers, and the texts differ
};

// Dotted numbers are compared part by part, numerically (1.10 is newer than 1.9), a missing
// part counting as 0 (2.0 and 2.0.0 are the same). A version that is not numeric ("2.0 beta")
// is the same only as the same text (letter case aside), and otherwise different, never older.
// An empty `installed` version (an entry written before versions were kept) is older than any.
VersionOrder compareVersions(text_view installing, text_view installed);

// What a run over an installed program of the same product does.
enum class InstallKind { Fresh, Upgrade, Repair, Downgrade };

// Different versions count as an upgrade: nothing says the installed one is newer.
InstallKind installKindOf(VersionOrder order);

}  // namespace qh::installer

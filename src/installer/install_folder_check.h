// The one check of an installation folder, made before anything is installed: by the Location
// page when Next is pressed, and by a silent run before it starts (whether the folder came from
// /D=, from setup.ini or from an earlier installation).
//
// The folder text itself is checked first (checkFolderText, which needs nothing but the text):
// a complete path on a drive, names Windows allows, no device names, not the root of a drive nor
// the Windows folder unless the setup allows them, and short enough for the deepest file the
// setup writes. Then the machine (checkInstallFolder): the drive is there, no level of the path
// is a file, and the folder can be created or, when it exists, written.
#pragma once

#include <cstddef>

#include "installer/setup_config.h"
#include "platform/os.h"
#include "base/text.h"
#include "base/result.h"

namespace qh::installer {

// Windows without long-path support: a file's whole path at most 259 characters, a folder's at
// most 247 (room for an 8.3 name below it).
constexpr size_t kMaxFilePath = 259;
constexpr size_t kMaxFolderPath = 247;

// How deep the setup's files reach below the installation folder, in characters.
struct PayloadDepth {
  size_t file = 12;    // the longest "sub\folder\name.ext" (never shorter than an 8.3 name: the
                       // run writes each file under a short temporary name first)
  size_t folder = 0;   // the longest "sub\folder"; 0 when every file goes into the folder itself
};

struct FolderRules {
  text windowsFolder;            // as GetWinFolder("windows") gives it: "c:\windows\"
  bool allowRootFolder = false;  // setup.ini's AllowRootFolder=1: a drive's root and the Windows folder
  PayloadDepth depth;
};

// Each check gives the folder as it will be used (blanks around it, doubled and closing "\"
// gone), or what is wrong with it, as one message for the user.
// The text alone; touches nothing.
Result<text> checkFolderText(text_view typed, const FolderRules& rules);

// The text, then the machine. Creating the folder is tried by making its first missing level
// and removing it again; an existing folder by writing and removing a small file in it.
Result<text> checkInstallFolder(Os& os, text_view typed, const FolderRules& rules);

// How deep the files of every group reach, from the entries of the payload archive `archivePath`
// that the configuration's file lines select. An archive that cannot be read gives the default
// (the run reports that itself).
PayloadDepth payloadDepth(Os& os, const text& archivePath, const SetupConfig& config);

}  // namespace qh::installer

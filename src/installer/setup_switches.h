// setup.exe's command line for unattended use: the switches administrators and deployment tools
// pass, read from the raw command line so that /D= can take a folder with blanks unquoted.
//
//   setup.exe [/S | /PASSIVE] [/LOG | /LOG=FILE] [/ALLUSERS | /CURRENTUSER] [/TYPE=full|minimal|custom]
//             [/GROUPS=NAME,NAME...] [/ALLOWDOWNGRADE] [/D=FOLDER]
//   setup.exe [/S | /PASSIVE] [/LOG | /LOG=FILE] /uninstall: 1,FOLDER [/S | /PASSIVE] [/LOG]
//   setup.exe /?
//
// /D= takes the rest of the command line, so it comes last. The uninstall arguments take the
// rest of the line as well, as they stand (the folder is not quoted, and a run of blanks in it
// stays); a /S, /PASSIVE, /LOG or /LOG=FILE without blanks behind them is still taken as a switch,
// because deployment tools append /S to the registered UninstallString.
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"

namespace qh::installer {

// What the process ends with, in both modes.
enum ExitCode : int {
  kExitDone = 0,
  kExitCancelled = 1,        // by the user
  kExitStartUpFailed = 2,    // missing or invalid components, bad switches; nothing installed
  kExitRunFailed = 3,        // the run failed and stopped
  kExitDoneWithWarnings = 4, // the last page's warning
  kExitDowngradeRefused = 5, // a newer version is installed; nothing changed (/ALLOWDOWNGRADE)
};

enum class TypeSwitch { Unset, Full, Minimal, Custom };
// Who to install for, against the setup's "Install for" setting (scope_decisions.h).
enum class ScopeSwitch { Unset, AllUsers, CurrentUser };

struct Switches {
  bool silent = false;
  bool passive = false;              // /PASSIVE: silent, with a window that shows the progress
  bool help = false;
  bool log = false;
  bool allowDowngrade = false;       // /ALLOWDOWNGRADE: an older version may replace a newer one
  text logFile;                      // empty: a log in the temporary folder
  std::optional<text> folder;        // /D=
  TypeSwitch type = TypeSwitch::Unset;
  ScopeSwitch scope = ScopeSwitch::Unset;
  bool elevatedCopy = false;         // /ELEVATED: the copy an all-users run started with "runas"
  std::vector<text> groups;          // /GROUPS=, as given
  std::vector<text> wizardArgs;      // the uninstall arguments as one, for start-up
  text error;                        // empty when the command line is good
};

// `commandLine` is the line after the program's own name.
Switches parseSwitches(text_view commandLine);

// What /? shows: the usage line, then two columns (a switch or an exit code, and what it means).
// A row with nothing in it is an empty line between the two tables.
struct HelpRow {
  const char16_t* left;
  const char16_t* right;
};
extern const char16_t kSwitchesUsage[];
extern const HelpRow kSwitchesHelp[];
extern const size_t kSwitchesHelpRows;

// The same as plain text for a console, the columns lined up with blanks.
text switchesHelpText();

}  // namespace qh::installer

// The builder settings file packsmith.ini, kept per user under the roaming application-data
// folder in "Quill-Heron\Crateline Wizard\". Same text rules as the project file.
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"

namespace qh {
class TextHandler;
}

namespace qh::builder {

inline constexpr text_view kSettingsHeader = u"[Crateline Wizard v2.00]";

struct Settings {
  text company;
  text feedback;
  text logo;
  text agreement;
  text projects;  // default project folder
  text deploySubFolder = u"_deployment";
  text hive = u"HKEY_LOCAL_MACHINE";
  text key;
  text runBefore;
  text runBeforeParam;
  text runAfter;
  text runAfterParam;
  bool openDepFolder = false;
  bool checkUpdates = true;
  bool modeSFX = true;
  std::vector<text> recent;
  std::optional<text> setupFiles;  // read only: a folder for the browser's file list
};

// "...\appdata\Quill-Heron\" and "...\Quill-Heron\Crateline Wizard\" (both ending with "\").
text settingsParentFolder(TextHandler& th);
text settingsFolder(TextHandler& th);
text settingsFilePath(TextHandler& th);

bool isSettingsHeader(text_view line);
std::vector<text> settingsFileLines(const Settings& settings);
// Applies the lines after the header to `settings`: keys found set their field, the recent
// list is replaced by the file's "Recent=" lines. `lines[0]` is the header.
void readSettingsLines(const std::vector<text>& lines, Settings& settings);

}  // namespace qh::builder

/*
 * Finds the per-user settings file and converts Settings to and from its lines, using the same
 * key=value splitting as the project file. settingsFileLines writes every field in a fixed order,
 * with booleans as "1" or "0" and the mode as "SFX" or "Files", then one "Recent=" line per path.
 * readSettingsLines applies every line after the header and leaves a field alone when its key is
 * absent, except that the recent list always starts empty. setupFiles is read but never written.
 */
#include "builder/settings.h"

#include "builder/project_file.h"
#include "shared/text_handler.h"

namespace qh::builder {

// Each folder ends with "\", so the next name is simply appended.
text settingsParentFolder(TextHandler& th) { return th.GetWinFolder(u"appdata") + u"Quill-Heron\\"; }
text settingsFolder(TextHandler& th) { return settingsParentFolder(th) + u"Crateline Wizard\\"; }
text settingsFilePath(TextHandler& th) { return settingsFolder(th) + u"packsmith.ini"; }

// Matches only version 2 headers, in any case and anywhere in the line.
bool isSettingsHeader(text_view line) { return asciiLower(line).find(u"[crateline wizard v2.") != text::npos; }

std::vector<text> settingsFileLines(const Settings& s) {
  std::vector<text> lines = {
      text(kSettingsHeader),
      u"Company=" + s.company,
      u"Feedback=" + s.feedback,
      u"Logo=" + s.logo,
      u"Agreement=" + s.agreement,
      u"Projects=" + s.projects,
      u"DeploySubFolder=" + s.deploySubFolder,
      u"Hive=" + s.hive,
      u"Key=" + s.key,
      u"RunBefore=" + s.runBefore,
      u"RunBeforeParam=" + s.runBeforeParam,
      u"RunAfter=" + s.runAfter,
      u"RunAfterParam=" + s.runAfterParam,
      text(u"OpenDepFolder=") + (s.openDepFolder ? u"1" : u"0"),
      text(u"CheckUpdates=") + (s.checkUpdates ? u"1" : u"0"),
      text(u"Mode=") + (s.modeSFX ? u"SFX" : u"Files"),
  };
  // Recent paths keep their order, newest first, and are read back in the same order.
  for (const auto& r : s.recent) lines.push_back(u"Recent=" + r);
  return lines;
}

namespace {

// "1" ticks, "0" clears, anything else leaves the box as it was.
void readTick(const text& value, bool& box) {
  // "1" and "0" are the only values this reader changes the box for.
  if (value == u"1") box = true;
  else if (value == u"0") box = false;
}

}  // namespace

void readSettingsLines(const std::vector<text>& lines, Settings& s) {
  // Cleared first, so a file without "Recent=" lines leaves the list empty, while other fields
  // keep their values unless a line sets them.
  s.recent.clear();
  struct Field {
    const char16_t* key;
    text Settings::*field;
  };
  // Plain text keys mapped to their members, each matched against the lower-cased key.
  static const Field kTextFields[] = {
      {u"company", &Settings::company},     {u"feedback", &Settings::feedback},
      {u"logo", &Settings::logo},           {u"agreement", &Settings::agreement},
      {u"projects", &Settings::projects},   {u"deploysubfolder", &Settings::deploySubFolder},
      {u"hive", &Settings::hive},           {u"key", &Settings::key},
      {u"runbefore", &Settings::runBefore}, {u"runbeforeparam", &Settings::runBeforeParam},
      {u"runafter", &Settings::runAfter},   {u"runafterparam", &Settings::runAfterParam},
  };
  for (size_t i = 1; i < lines.size(); ++i) {
    auto [key, value] = splitKeyValue(lines[i]);
    bool done = false;
    // An exact match, so "runbefore" and "runbeforeparam" stay apart.
    for (const auto& f : kTextFields) {
      if (key == f.key) {
        s.*(f.field) = value;
        done = true;
        break;
      }
    }
    if (done) continue;
    // The mode is SFX only for exactly "SFX": "sfx" or any other value selects Files mode.
    if (key == u"opendepfolder") readTick(value, s.openDepFolder);
    else if (key == u"checkupdates") readTick(value, s.checkUpdates);
    else if (key == u"mode") s.modeSFX = value == u"SFX";
    else if (key == u"recent") s.recent.push_back(value);
    else if (key == u"setupfiles") s.setupFiles = value;
  }
}

}  // namespace qh::builder

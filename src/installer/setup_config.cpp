#include "installer/setup_config.h"

#include "shared/text_fields.h"
#include "shared/text_file.h"

namespace qh::installer {
namespace {

text fileKind(const text& key) {
  if (key == u"file") return u"0";
  if (key == u"startup") return u"1";
  if (key == u"scr") return u"2";
  if (key == u"app") return u"3";
  return text();
}

void readSectionHeader(const text& value, SetupConfig& config) {
  const text lower = asciiLower(value);
  if (lower == u"[registry]" || lower == u"[minimal]") return;
  ++config.optionalGroupCount;
  if (config.optionalGroupCount > kOptionalGroups) return;
  config.groupCaptions[config.optionalGroupCount] = value.size() >= 2 ? value.substr(1, value.size() - 2) : text();
}

void readLine(const text& line, const ReadOptions& options, SetupConfig& config) {
  const text key = asciiLower(textsep(line, 0, u"=", true));
  const text value = textsep(line, 1, u"=", false);

  if (key == u"progname") {
    config.progName = value;
    config.associationPrompt += u" " + value;
  }
  if (key == u"version") {
    config.setupHeading = config.progName + u" v" + value + (options.uninstallMode ? u" Uninstall" : u" Setup");
    config.welcomeLine += config.progName + u" setup program.";
    config.installFolder += config.progName;
    config.startMenuFolder = config.progName;
  }
  if (key == u"feedback" && options.uninstallMode) {
    config.feedbackTarget = value == u"me" ? options.defaultFeedbackAddress : value;
  }
  if (key == u"company") {
    config.installFolder += value + u"\\";
    config.publisher = value;
  }
  if (key == u"scr") config.installFolder = options.systemFolder;
  if (key == u"associate") config.associationLines.push_back(value);
  if (key == u"key") config.registryLines.push_back(value);
  if (const text kind = fileKind(key); !kind.empty() && config.optionalGroupCount <= kOptionalGroups) {
    config.groupFiles[config.optionalGroupCount].push_back(kind + u"," + value);
  }
  if (!value.empty() && value.front() == u'[') readSectionHeader(value, config);
}

}  // namespace

bool acceptedHeader(text_view firstLine) {
  return firstLine == u"[Heron Installer v2.00]" || firstLine == u"[Quill-Heron Installer v1.00]" ||
         firstLine == u"[Quill-Heron Installer v1.10]";
}

ReadResult readSetupIniLines(const std::vector<text>& lines, const ReadOptions& options, SetupConfig& config) {
  if (lines.empty() || !acceptedHeader(lines.front())) return ReadResult::InvalidHeader;
  config.installFolder = options.programFilesFolder;
  // A file holding only its header reads as if one empty line followed; an empty line changes
  // nothing, so the remaining lines are simply walked.
  for (size_t i = 1; i < lines.size(); ++i) readLine(lines[i], options, config);
  return ReadResult::Ok;
}

ReadResult readSetupIni(Os& os, const text& path, const ReadOptions& options, SetupConfig& config) {
  std::vector<text> lines;
  if (!readTextFile(os, path, lines)) return ReadResult::InvalidHeader;
  return readSetupIniLines(lines, options, config);
}

// ---- writing ---------------------------------------------------------------------------------

namespace {

// "HKEY_CURRENT_USER\Software\Acme\Colour= blue (string)" -> "Key=HKEY_CURRENT_USER\Software\Acme,string,Colour,blue".
// Key and value name are split at the last "\" before the "= ", so data holding a path (a very
// common value) does not tear the key apart.
text registryLine(const text& entry) {
  const text head = textsep(entry, 0, u"= ", true);
  const int levels = CountStr(head, u"\\");
  const text key = textsep2(head, 0, levels, u"\\");
  const text name = textsep(head, levels, u"\\", true);
  const text data = textsep(textsep(entry, 1, u"= ", true), 0, u" (", true);
  const text suffix = textsep(entry, 1, u" (", true);
  text type;
  if (suffix == u"string)") type = u"string,";
  else if (suffix == u"boolean)") type = u"bool,";
  else if (suffix == u"integer)") type = u"integer,";
  return u"Key=" + key + u"," + type + name + u"," + data;
}

text fileLineKey(const text& kindSuffix) {
  if (kindSuffix == u"copy)") return u"File=";
  if (kindSuffix == u"desktop)") return u"App=";
  if (kindSuffix == u"startup)") return u"Startup=";
  if (kindSuffix == u"screensaver)") return u"Scr=";
  return text();
}

// "Minimal: C:\build\readme.txt,docs (copy)" -> "File=readme.txt,docs"; empty when the kind is unknown.
text fileLine(const text& entry) {
  const text key = fileLineKey(textsep(entry, 1, u" (", true));
  if (key.empty()) return text();
  const text middle = textsep(textsep(entry, 1, u": ", false), 0, u" (", true);
  const text path = textsep(middle, 0, u",", true);
  text line = key + textsep(path, CountStr(path, u"\\"), u"\\", true);
  if (CountStr(middle, u",") > 0) line += u"," + textsep(middle, 1, u",", false);
  return line;
}

}  // namespace

std::vector<text> setupIniLines(const SetupIniProject& p) {
  std::vector<text> lines{kSetupIniHeader};
  if (!p.company.empty()) lines.push_back(u"Company=" + p.company);
  lines.push_back(u"ProgName=" + p.progName);
  if (!p.version.empty()) lines.push_back(u"Version=" + p.version);
  if (!p.feedback.empty()) lines.push_back(u"Feedback=" + p.feedback);
  lines.push_back(text());
  if (!p.registry.empty()) lines.push_back(u"[Registry]");
  for (const text& entry : p.registry) lines.push_back(registryLine(entry));
  for (const text& group : p.groups) {
    lines.push_back(text());
    lines.push_back(u"[" + group + u"]");
    for (const text& entry : p.files) {
      if (textsep(entry, 0, u": ", true) != group) continue;
      if (text line = fileLine(entry); !line.empty()) lines.push_back(line);
    }
  }
  for (const text& entry : p.associations)
    lines.push_back(u"Associate=" + textsep(entry, 0, u" > ", true) + u"|" + textsep(entry, 1, u" > ", false));
  return lines;
}

bool writeSetupIni(Os& os, const text& path, const SetupIniProject& project) {
  return writeTextFile(os, path, setupIniLines(project));
}

}  // namespace qh::installer

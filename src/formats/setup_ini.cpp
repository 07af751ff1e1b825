/*
 * Reads setup.ini into a SetupConfig one line at a time. readSetupIniLines checks the header,
 * seeds the installation folder with the program-files folder and passes every later line to
 * readLine. readLine tests each line against every known key in turn and treats a value that
 * begins with "[" as a section header. Headers raise the optional group count, which decides the
 * list that later file lines join.
 */
#include "formats/setup_ini.h"

#include <algorithm>

#include "shared/text_fields.h"
#include "shared/text_file.h"

namespace qh::formats {
namespace {

void readSectionHeader(const text& value, SetupConfig& config) {
  const text name = value.size() >= 2 && value.back() == u']' ? value.substr(1, value.size() - 2) : text();
  // Registry and Minimal sections add no group, so the file lines after them keep joining the list
  // in use before.
  if (equalsNoCase(name, kRegistrySection) || isRequiredGroup(name)) return;
  ++config.optionalGroupCount;
  // The count keeps rising past ten, so the captions and files of any group after the tenth are
  // dropped.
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
    // Uses whatever progName has been read so far, so a Version line placed before ProgName builds
    // the heading from the default name.
    config.setupHeading = config.progName + u" v" + value + (options.uninstallMode ? u" Uninstall" : u" Setup");
    config.welcomeLine += config.progName + u" setup program.";
    config.installFolder += config.progName;
    config.startMenuFolder = config.progName;
  }
  if (key == u"feedback" && options.uninstallMode) {
    // The feedback target is set only in uninstall mode, where "me" stands for the default
    // address.
    config.feedbackTarget = value == u"me" ? options.defaultFeedbackAddress : value;
  }
  if (key == u"company") {
    config.installFolder += value + u"\\";
    config.publisher = value;
  }
  if (key == u"scr") config.installFolder = options.systemFolder;
  if (key == u"scope") config.scope = parseScope(value).value_or(InstallScope::Machine);
  if (key == u"arch") config.x64 = parseArch64(value);
  if (key == u"allowrootfolder") config.allowRootFolder = value == u"1";
  if (key == u"associate") config.associationLines.push_back(parseAssociationLine(value));
  if (key == u"key") config.registryLines.push_back(parseRegistryLine(value));
  if (config.optionalGroupCount <= kOptionalGroups) {
    // Every line is tried as a file line, and only a key that names a kind yields one.
    if (std::optional<InstallEntry> entry = parseInstallEntry(line))
      config.groupFiles[config.optionalGroupCount].push_back(std::move(*entry));
  }
  if (!value.empty() && value.front() == u'[') readSectionHeader(value, config);
}

}  // namespace

bool isRequiredGroup(text_view name) { return equalsNoCase(name, kRequiredGroup); }

bool acceptedHeader(text_view firstLine) {
  return firstLine == u"[Heron Installer v2.00]" || firstLine == u"[Quill-Heron Installer v1.00]" ||
         firstLine == u"[Quill-Heron Installer v1.10]";
}

bool readSetupIniLines(const std::vector<text>& lines, const ReadOptions& options, SetupConfig& config) {
  if (lines.empty() || !acceptedHeader(lines.front())) return false;
  config.installFolder = options.programFilesFolder;
  // A file holding only its header reads as if one empty line followed; an empty line changes
  // nothing, so the remaining lines are simply walked.
  for (size_t i = 1; i < lines.size(); ++i) readLine(lines[i], options, config);
  return true;
}

bool readSetupIni(Os& os, const text& path, const ReadOptions& options, SetupConfig& config) {
  const Result<std::vector<text>> lines = readTextFile(os, path);
  return lines && readSetupIniLines(*lines, options, config);
}

}  // namespace qh::formats

// setup.ini: the file through which the builder tells the installer what a setup holds.
//
// One writer (setupIniLines, from SetupIniContent) and one reader (readSetupIni, into
// SetupConfig) for both programs, so what the builder writes is what the installer reads. Every line is acted on as it is read, so the order of
// the builder's lines matters: the installation folder grows by the company, then the program
// name, and a later "Scr" line replaces it by the system folder.
#pragma once

#include <array>
#include <vector>

#include "formats/install_entry.h"
#include "formats/install_scope.h"
#include "platform/os.h"
#include "base/text.h"
#include "base/result.h"

namespace qh::formats {

constexpr int kOptionalGroups = 10;
constexpr int kAssociationBoxes = 28;

inline constexpr char16_t kSetupIniHeader[] = u"[Heron Installer v2.00]";

// The two section names the installer gives a meaning of their own (in any letter case): the
// registry values' section, and the required group. Every other section is an optional group.
inline constexpr char16_t kRegistrySection[] = u"Registry";
inline constexpr char16_t kRequiredGroup[] = u"Minimal";

// True for the required group's name, "Minimal" in any letter case.
bool isRequiredGroup(text_view name);

// Whether an install group can be named `name`, or why not. Its section must read back as that
// group: "Registry" would be taken for the registry section, and a name holding "=" makes its
// header read as a key line, so either way its files would join the group before it.
Result<> checkGroupName(text_view name);

// The installer's in-memory reading of setup.ini.
struct SetupConfig {
  text progName = u"ProgName";
  text publisher = u"Quill-Heron";
  text setupHeading = u"[none] Setup";
  text welcomeLine = u"Welcome to the ";
  text associationPrompt = u"Select files you would like to associate with";
  text installFolder;             // starts as the program-files folder
  text startMenuFolder = u"Tally Lamp";
  text feedbackTarget = u"None";
  // List 0 is the required group, 1..10 the optional ones.
  std::array<std::vector<InstallEntry>, kOptionalGroups + 1> groupFiles;
  std::array<text, kOptionalGroups + 1> groupCaptions;  // [0] unused; "[None]" until named
  int optionalGroupCount = 0;
  std::vector<RegistryLine> registryLines;        // the Key lines, in file order
  std::vector<AssociationLine> associationLines;  // the Associate lines, in file order
  // "AllowRootFolder=1": the setup may be installed into the root of a drive or the Windows
  // folder, which are refused otherwise. Installers that do not know the line ignore it.
  bool allowRootFolder = false;
  // "Scope=" and "Arch=" (install_scope.h): who the setup installs for, and a 64-bit program.
  InstallScope scope = InstallScope::Machine;
  bool x64 = false;

  SetupConfig() { groupCaptions.fill(u"[None]"); }
};

struct ReadOptions {
  bool uninstallMode = false;
  text programFilesFolder;        // the installation folder before any line adds to it
  text systemFolder;              // what a "Scr" line makes the installation folder
  text defaultFeedbackAddress;    // what the feedback target "me" stands for
};

// True for the three headers the installer accepts (compared exactly, whole line).
bool acceptedHeader(text_view firstLine);

// Applies the lines of setup.ini (the header first) to `config`; false, and nothing applied,
// when the header is refused. (No reason to give: the installer has one message for it.)
bool readSetupIniLines(const std::vector<text>& lines, const ReadOptions& options, SetupConfig& config);
// Reads the file; a file that cannot be read counts as one with a refused header.
bool readSetupIni(Os& os, const text& path, const ReadOptions& options, SetupConfig& config);

// What the builder writes, already in the file's terms.
struct SetupIniGroup {
  text name;                  // the section name, without brackets
  std::vector<InstallEntry> files;
};

struct SetupIniContent {
  text company;
  text progName;
  text version;
  text feedback;
  bool allowRootFolder = false;    // written as "AllowRootFolder=1" only when set
  InstallScope scope = InstallScope::Machine;  // "Scope=" and "Arch=", after the Version line
  bool x64 = false;
  std::vector<RegistryLine> registry;
  std::vector<SetupIniGroup> groups;
  std::vector<AssociationLine> associations;
};

// The required group's section is written before the optional ones: once an optional header
// has been read, the installer no longer counts files as required.
std::vector<text> setupIniLines(const SetupIniContent& content);
// Creates or replaces setup.ini at `path`; false when it cannot be written.
Result<> writeSetupIni(Os& os, const text& path, const SetupIniContent& content);

}  // namespace qh::formats

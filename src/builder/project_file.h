// The project file (".qhp"): a header line, the seven details in a fixed order, then one line per
// group, file, association and registry entry. Plain text in the ANSI code page with CR LF.
//
// Reading is line based: the key is the text before the first "=" (lower-cased, never trimmed),
// the value everything after it. Version 1 files are read by the same rules.
#pragma once

#include <vector>

#include "formats/file_entry.h"
#include "formats/install_scope.h"
#include "platform/os.h"
#include "base/text.h"

namespace qh::builder {

inline constexpr text_view kProjectHeader = u"[Crateline Project v2.00]";

// How the single-file package is compressed: "small" stores the payload's entries and lets the
// package compress them all as one solid LZMA stream; "fast" is Deflate per entry, the package
// storing the payload as it is. The "Installation files" mode always writes Deflate.
enum class Compression { Small, Fast };

struct Project {
  text company;
  text progName;
  text version;
  text logo;
  text icon;
  text agreement;
  text feedback;
  // "AllowRootFolder=1": the installer may go into a drive's root or the Windows folder. Written
  // only when set, so other projects' files stay as they were.
  bool allowRootFolder = false;
  // "Compression=small|fast"; absent (or any other value) is small. Written only for fast, so
  // other projects' files stay as they were.
  Compression compression = Compression::Small;
  // "Copyright=": the package's LegalCopyright. Written only when set, like AllowRootFolder.
  text copyright;
  // "Scope=" and "Arch=" after "Version=" (formats/install_scope.h): who the setup installs
  // for, and a 64-bit program. Written only when not the default, like AllowRootFolder.
  formats::InstallScope scope = formats::InstallScope::Machine;
  bool x64 = false;
  std::vector<text> groups;
  std::vector<text> files;         // file entry layout
  std::vector<text> associations;  // "extension > program"
  std::vector<text> registry;      // registry entry layout
};

// A project's file entry as every part of the builder reads it: a "," inside the path is told
// from the sub folder's by asking the disk which file exists.
formats::FileEntry readFileEntry(Os& os, text_view line);
std::vector<formats::FileEntry> readFileEntries(Os& os, const std::vector<text>& lines);

// True when the first line names a version 1 or 2 project file (any case, anywhere in the line).
bool isProjectHeader(text_view line);

std::vector<text> projectFileLines(const Project& project);

// Applies the lines after the header to `project`, which the caller has prepared (the details
// keep their value unless a line sets them; list lines are appended). `lines[0]` is the header.
void readProjectLines(const std::vector<text>& lines, Project& project);

// "key=value" split at the first "="; the key lower-cased (A..Z only). A line without "=" is its
// own key and its own value.
struct KeyValue {
  text key;
  text value;
};
KeyValue splitKeyValue(text_view line);

}  // namespace qh::builder

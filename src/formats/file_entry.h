// The line layouts of a project's lists, read and written in one place so that the editor and
// the deployment agree on them.
//
// File entry:        group ": " path ["," sub folder] " (" kind ")"
//                    Minimal: C:\build\tool.exe (desktop)
//                    Minimal: C:\build\readme.txt,docs (copy)
// Association entry: extension " > " program          (project file: extension "|" program)
//
// The kind is the text after the entry's LAST " (", so a path under "Program Files (x86)" or
// "New folder (2)" reads back whole. A "," inside a path is ambiguous with the sub folder
// separator; a reader that can look at the disk passes a probe and gets the split whose path
// names an existing file.
#pragma once

#include <functional>
#include <optional>

#include "base/text.h"

namespace qh::formats {

enum class FileKind { Copy, Desktop, Startup, Screensaver };

// One table says what each kind is called where: the project's suffix word, the installer's
// digit, and the key of its setup.ini line.
//   copy        0  File
//   startup     1  Startup
//   screensaver 2  Scr
//   desktop     3  App
// " (copy)", " (desktop)", " (startup)", " (screensaver)".
text kindSuffix(FileKind kind);
// "copy)" -> Copy ...; anything else has no kind.
std::optional<FileKind> kindFromText(text_view kindText);
char16_t kindDigit(FileKind kind);
std::optional<FileKind> kindFromDigit(char16_t digit);
// "File", "Startup", "Scr", "App".
text kindIniKey(FileKind kind);
// The key of a setup.ini line in any letter case; anything else is no file line.
std::optional<FileKind> kindFromIniKey(text_view key);

struct FileEntry {
  text group;
  text path;
  text subFolder;  // empty when the entry has none
  text kindText;   // what follows the last " (", such as "copy)"; empty when there is no " ("

  std::optional<FileKind> kind() const { return kindFromText(kindText); }
  // The bare file name: the path after its last "\".
  text fileName() const;
  // What an association names as its program: the file name, then "," and the sub folder
  // when the entry has one (the installer puts the program into that sub folder).
  text program() const;
  // The entry in its stored layout.
  text format() const;
};

// Whether a file exists. A project entry is always read with one: a "," in its path can only be
// told from the sub folder separator by looking at the disk. An empty probe (a reader with no
// disk, such as a test of the layout) cuts the path at the first ",".
using FileProbe = std::function<bool(const text&)>;

FileEntry parseFileEntry(text_view line, const FileProbe& fileExists);
text formatFileEntry(const text& group, const text& path, const text& subFolder, FileKind kind);

struct AssocEntry {
  text extension;  // with its leading "."
  text program;
  text format() const { return extension + u" > " + program; }
};

AssocEntry parseAssocEntry(text_view line);
// The project file keeps "extension|program"; a further "|" ends the program.
AssocEntry parseAssocFileValue(text_view value);
text assocFileValue(const AssocEntry& entry);

}  // namespace qh::formats

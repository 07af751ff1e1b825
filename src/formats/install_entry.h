// The installer's side of a setup: the lines of setup.ini that name files, registry values and
// associations, each as one typed value with one reader and one writer. The builder writes
// them from its project entries; the installer's start-up reads them once, and the install and
// uninstall runs work on the values without taking text apart again.
//
// File line:        key "=" name ["," sub folder]        App=editor.exe,bin
//                   the key gives the kind (file_entry.h); the sub folder is everything after
//                   the name's "," (relative to the installation folder, may hold "\")
// Registry line:    root "\" key path "," type "," name "," data
//                   HKEY_CURRENT_USER\Software\Acme,integer,Runs,5
//                   a type the installer does not know is written without its word and comma
// Association line: extension "|" program ["," sub folder]   .txt|editor.exe,bin
#pragma once

#include <optional>

#include "formats/file_entry.h"
#include "base/text.h"

namespace qh::formats {

struct InstallEntry {
  FileKind kind = FileKind::Copy;
  text name;       // a file name, or a pattern with "*" (readme.*, *.dll)
  text subFolder;  // empty when the file goes into the installation folder itself

  bool operator==(const InstallEntry& o) const {
    return kind == o.kind && name == o.name && subFolder == o.subFolder;
  }
};

// "App=editor.exe,bin" -> {Desktop, editor.exe, bin}; a line whose key names no kind is none.
std::optional<InstallEntry> parseInstallEntry(text_view line);
text formatInstallEntry(const InstallEntry& entry);

struct RegistryLine {
  text key;   // root and key path: HKEY_CURRENT_USER\Software\Acme
  text type;  // "string", "bool", "integer"; empty when the builder knew no type
  text name;
  text data;  // the rest of the line: data may hold ","

  // The root's name, before the first "\" of the key, and the key path after it.
  text rootName() const;
  text keyPath() const;
  bool operator==(const RegistryLine& o) const {
    return key == o.key && type == o.type && name == o.name && data == o.data;
  }
};

// The value of a "Key=" line. A line of three fields is one without a type.
RegistryLine parseRegistryLine(text_view value);
text formatRegistryLine(const RegistryLine& line);

struct AssociationLine {
  text extension;  // as the builder holds it, with its leading "."
  text program;    // the program's file name
  text subFolder;  // the program's sub folder, empty when none

  // The extension without its dot: ".txt" -> "txt".
  text bareExtension() const;
  bool operator==(const AssociationLine& o) const {
    return extension == o.extension && program == o.program && subFolder == o.subFolder;
  }
};

// The value of an "Associate=" line.
AssociationLine parseAssociationLine(text_view value);
text formatAssociationLine(const AssociationLine& line);

}  // namespace qh::formats

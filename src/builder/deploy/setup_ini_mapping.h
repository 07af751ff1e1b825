// How a project becomes setup.ini: its details, registry entries, groups with their files and
// associations, turned from the builder's list layouts into the file's lines.
#pragma once

#include "builder/project_file.h"
#include "formats/setup_ini.h"
#include "platform/os.h"

namespace qh::builder::deploy {

// The content of setup.ini for `project`, whose file list `files` holds as read (readFileEntries).
// A file entry whose group is not one of the project's groups, or whose kind is unknown, gets no
// line (its file is still packed).
formats::SetupIniContent setupIniContent(const Project& project, const std::vector<formats::FileEntry>& files);

// Creates or replaces setup.ini for `project` at `path`, its file list read against the disk;
// false when it cannot be written.
Result<> writeSetupIni(Os& os, const text& path, const Project& project);

}  // namespace qh::builder::deploy

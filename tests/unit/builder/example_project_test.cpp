// The example project that the README's main job deploys: it must read back as the project it
// is meant to be, and every file it names must be where its relative path points, so that a
// deployment from a fresh checkout finds them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "builder/entries.h"
#include "builder/project_file.h"
#include "shared/text_file.h"
#include "support/test_paths.h"

namespace qh::builder {
namespace {

namespace fs = std::filesystem;

const fs::path& exampleFolder() {
  static const fs::path folder = qh::test::sourceDir() / "examples" / "acme-notes";
  return folder;
}

// A path as the project holds it ("files\docs\manual.txt"), under the project's folder.
fs::path underExample(const text& relative) {
  fs::path p = exampleFolder();
  text part;
  for (char16_t c : relative + u"\\") {
    if (c != u'\\') {
      part += c;
    } else if (!part.empty()) {
      p /= toUtf8(part);
      part.clear();
    }
  }
  return p;
}

bool isRelative(const text& path) {
  return !path.empty() && path[0] != u'\\' && path[0] != u'/' && path.find(u':') == text::npos;
}

Project loadExample() {
  const std::vector<text> lines = splitLines(fromAnsi(qh::test::readBytes(exampleFolder() / "acme-notes.qhp")));
  Project project;
  if (lines.empty() || !isProjectHeader(lines[0])) return project;
  readProjectLines(lines, project);
  return project;
}

TEST(ExampleProject, ReadsBackWithGroupsFilesAssociationsAndAllThreeRegistryTypes) {
  const Project p = loadExample();
  EXPECT_EQ(p.progName, u"Acme Notes");
  EXPECT_EQ(p.version, u"1.0");
  EXPECT_EQ(p.groups, (std::vector<text>{u"Minimal", u"Sample notes", u"Daily reminder"}));

  std::map<text, int> perGroup;
  std::map<FileKind, int> perKind;
  int inSubFolder = 0;
  std::vector<text> programs;
  for (const text& line : p.files) {
    const FileEntry e = parseFileEntry(line, {});
    SCOPED_TRACE(toUtf8(line));
    ASSERT_TRUE(e.kind().has_value());
    EXPECT_NE(std::find(p.groups.begin(), p.groups.end(), e.group), p.groups.end());
    ++perGroup[e.group];
    ++perKind[*e.kind()];
    inSubFolder += !e.subFolder.empty();
    programs.push_back(e.program());
  }
  EXPECT_EQ(perGroup, (std::map<text, int>{{u"Minimal", 3}, {u"Sample notes", 2}, {u"Daily reminder", 1}}));
  EXPECT_EQ(perKind[FileKind::Desktop], 1);
  EXPECT_EQ(perKind[FileKind::Startup], 1);
  EXPECT_GE(inSubFolder, 1);

  ASSERT_EQ(p.associations.size(), 2u);
  for (const text& line : p.associations) {
    const AssocEntry a = parseAssocEntry(line);
    EXPECT_NE(std::find(programs.begin(), programs.end(), a.program), programs.end()) << toUtf8(line);
  }

  std::vector<RegType> types;
  for (const text& line : p.registry) {
    const RegistryEntry r = parseRegistryEntry(line);
    ASSERT_TRUE(r.type().has_value()) << toUtf8(line);
    EXPECT_EQ(r.keyPath(), u"HKEY_CURRENT_USER\\Software\\Acme\\Notes");
    types.push_back(*r.type());
  }
  EXPECT_EQ(types, (std::vector<RegType>{RegType::String, RegType::Boolean, RegType::Integer}));
}

// Relative paths keep the project usable from any checkout; the program is the one file the
// Windows build makes, so only it may be missing before a build.
TEST(ExampleProject, NamesEveryFileByARelativePathThatExists) {
  const Project p = loadExample();
  std::vector<text> paths = {p.logo, p.icon, p.agreement};
  for (const text& line : p.files) paths.push_back(parseFileEntry(line, {}).path);
  ASSERT_EQ(paths.size(), 9u);
  for (const text& path : paths) {
    SCOPED_TRACE(toUtf8(path));
    EXPECT_TRUE(isRelative(path));
    if (path == u"files\\notes.exe") continue;
    EXPECT_TRUE(fs::is_regular_file(underExample(path)));
  }
}

}  // namespace
}  // namespace qh::builder

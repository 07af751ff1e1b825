/*
 * Tests the project file format at the level of lines. projectFileLines writes a Project and
 * readProjectLines fills one back, and the tests check the written order, the defaults left out
 * and the parsing rules. ReadRules compares a read project with the expected one by writing both
 * through projectFileLines, so any field the writer emits is compared.
 */
#include <gtest/gtest.h>

#include "builder/project_file.h"

namespace qh::builder {
namespace {

TEST(ProjectFile, WritesHeaderDetailsAndListsInOrder) {
  Project p;
  p.company = u"Quill";
  p.progName = u"Tool";
  p.version = u"1.00";
  p.feedback = u"mailto:a=b";
  p.groups = {u"Minimal", u"Extras"};
  p.files = {u"Minimal: C:\\b\\tool.exe (desktop)", u"Extras: C:\\b\\r.txt,docs (copy)"};
  // The association is kept as "extension > program" in memory and written as "extension|program".
  p.associations = {u".abc > tool.exe"};
  p.registry = {u"HKEY_CURRENT_USER\\Software\\Example\\Colour= blue (string)"};
  const std::vector<text> expected = {
      u"[Crateline Project v2.00]",
      u"Company=Quill",
      u"ProgName=Tool",
      u"Version=1.00",
      u"Logo=",
      u"Icon=",
      u"Agreement=",
      u"Feedback=mailto:a=b",
      u"Group=Minimal",
      u"Group=Extras",
      u"File=Minimal: C:\\b\\tool.exe (desktop)",
      u"File=Extras: C:\\b\\r.txt,docs (copy)",
      u"Associate=.abc|tool.exe",
      u"Registry=HKEY_CURRENT_USER\\Software\\Example\\Colour= blue (string)",
  };
  EXPECT_EQ(projectFileLines(p), expected);

  Project back;
  readProjectLines(expected, back);
  // Reading the written lines and writing again gives the same lines.
  EXPECT_EQ(projectFileLines(back), expected);
}

// The two settings go right after Version=, and only when they are not the defaults, so the
// file of every other project stays as it was.
TEST(ProjectFile, ScopeAndArchFollowTheVersionLine) {
  Project p;
  p.version = u"1.00";
  p.scope = formats::InstallScope::Ask;
  p.x64 = true;
  const std::vector<text> lines = projectFileLines(p);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[3], u"Version=1.00");
  EXPECT_EQ(lines[4], u"Scope=ask");
  EXPECT_EQ(lines[5], u"Arch=x64");
  EXPECT_EQ(lines[6], u"Logo=");

  Project back;
  readProjectLines(lines, back);
  EXPECT_EQ(back.scope, formats::InstallScope::Ask);
  EXPECT_TRUE(back.x64);

  Project old;
  // A file without Scope= and Arch= lines reads as all users, 32-bit.
  readProjectLines({text(kProjectHeader), u"Version=1.00"}, old);
  EXPECT_EQ(old.scope, formats::InstallScope::Machine);
  EXPECT_FALSE(old.x64);
}

TEST(ProjectFile, EmptyProjectIsHeaderAndSevenDetails) {
  // Eight lines: the header plus Company, ProgName, Version, Logo, Icon, Agreement and Feedback,
  // all written even when empty.
  EXPECT_EQ(projectFileLines(Project{}).size(), 8u);
}

TEST(ProjectFile, HeaderAcceptsVersionOneAndTwoAnywhereInAnyCase) {
  EXPECT_TRUE(isProjectHeader(u"[Crateline Project v2.00]"));
  EXPECT_TRUE(isProjectHeader(u"[Crateline Project v1.50]"));
  // The header text may sit anywhere in the line, in any case, with any v1 or v2 minor version and
  // without a closing bracket. A v3 header or a different name is refused.
  EXPECT_TRUE(isProjectHeader(u"My [crateline project v2.9"));
  EXPECT_FALSE(isProjectHeader(u"[Crateline Project v3.00]"));
  EXPECT_FALSE(isProjectHeader(u"[Crateline Wizard v2.00]"));
  EXPECT_FALSE(isProjectHeader(u""));
}

struct ReadCase {
  const char* name;
  // Lines of the project body; the loop below prepends a version 1 header to them.
  std::vector<text> lines;  // after the header
  Project expect;
};

TEST(ProjectFile, ReadRules) {
  // Builds a default Project and lets the given lambda set the fields under test.
  auto with = [](auto set) {
    Project p;
    set(p);
    return p;
  };
  const ReadCase cases[] = {
      {"value keeps further =", {u"Feedback=mailto:a=b"}, with([](Project& p) { p.feedback = u"mailto:a=b"; })},
      {"a word alone is its own key and value", {u"file"}, with([](Project& p) { p.files = {u"file"}; })},
      {"last of two wins", {u"Version=1", u"Version=2"}, with([](Project& p) { p.version = u"2"; })},
      {"keys are not trimmed", {u"Company = X", u" company=Y"}, Project{}},
      {"keys in any case", {u"PROGNAME=P", u"gRoUp=G"}, with([](Project& p) {
         p.progName = u"P";
         p.groups = {u"G"};
       })},
      {"associate split at |", {u"Associate=.abc|tool.exe|x", u"associate=.y"},
       with([](Project& p) { p.associations = {u".abc > tool.exe", u".y > .y"}; })},
      {"unknown keys and empty lines ignored", {u"Colour=red", u"", u"[Section]"}, Project{}},
      // Written only when set; anything but 1 leaves the root and the Windows folder refused.
      {"root folder allowed", {u"AllowRootFolder=1"}, with([](Project& p) { p.allowRootFolder = true; })},
      {"root folder not allowed", {u"AllowRootFolder=yes"}, Project{}},
      // Absent, "small" or anything unknown is small; the line is written only for fast.
      {"compression fast", {u"Compression=FAST"}, with([](Project& p) { p.compression = Compression::Fast; })},
      {"compression small", {u"Compression=small"}, Project{}},
      {"compression unknown", {u"Compression=ultra"}, Project{}},
      // The package's LegalCopyright; an empty one writes no line.
      {"copyright", {u"Copyright=\u00a9 2026 Acme"}, with([](Project& p) { p.copyright = u"\u00a9 2026 Acme"; })},
      {"empty copyright", {u"Copyright="}, Project{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<text> lines = {u"[Crateline Project v1.00]"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    Project got;
    readProjectLines(lines, got);
    // Comparing written lines rather than Project objects compares every field the writer emits.
    EXPECT_EQ(projectFileLines(got), projectFileLines(c.expect));
  }
}

}  // namespace
}  // namespace qh::builder

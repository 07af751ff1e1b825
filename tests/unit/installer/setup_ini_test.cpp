/*
 * Tests that turn setup.ini lines into a SetupConfig: which header lines are accepted, how keys
 * are matched, which texts are derived from Company, ProgName and Version, which group each file
 * line joins, and when the feedback target is read. Each test passes a vector of lines and
 * ReadOptions, usually installOptions(), to readSetupIniLines and checks fields of the filled
 * config. Through read(), a refused read counts as a test failure, but the config is still
 * returned for checking.
 */
#include "formats/setup_ini.h"

#include <gtest/gtest.h>

#include "support/entry_texts.h"

#include "shared/text_file.h"
#include "support/test_os.h"

namespace qh::formats {
namespace {

// Fixed folders and a default address keep expected values exact; for example, Company=Acme with
// ProgName=Editor yields programFilesFolder plus "Acme\Editor".
ReadOptions installOptions() {
  ReadOptions o;
  o.programFilesFolder = u"C:\\Program files\\";
  o.systemFolder = u"c:\\windows\\system32\\";
  o.defaultFeedbackAddress = u"maker@example.com";
  return o;
}

// Expects the read to succeed, so every caller must start with an accepted header line.
SetupConfig read(std::vector<text> lines, ReadOptions options = installOptions()) {
  SetupConfig c;
  EXPECT_TRUE(readSetupIniLines(lines, options, c));
  return c;
}

// The header must match exactly: a change of case, a trailing blank or another version number is
// refused.
TEST(SetupIniHeader, OnlyTheThreeHeadersExactlyAsWritten) {
  struct Case {
    text header;
    bool accepted;
  } cases[] = {
      {u"[Heron Installer v2.00]", true},
      {u"[Quill-Heron Installer v1.00]", true},
      {u"[Quill-Heron Installer v1.10]", true},
      {u"[heron installer v2.00]", false},
      {u"[Heron Installer v2.00] ", false},
      {u"[Heron Installer v3.00]", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.header));
    SetupConfig config;
    // ProgName=X follows the header, so only the header decides whether the read is accepted.
    EXPECT_EQ(readSetupIniLines({c.header, u"ProgName=X"}, installOptions(), config), c.accepted);
  }
  SetupConfig config;
  // A read with no lines at all is refused as well.
  EXPECT_FALSE(readSetupIniLines({}, installOptions(), config));
}

TEST(SetupIniReader, ProductLinesBuildTheTextsInLineOrder) {
  const SetupConfig c = read({u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Editor", u"Version=2.1"});
  EXPECT_EQ(c.installFolder, u"C:\\Program files\\Acme\\Editor");
  EXPECT_EQ(c.setupHeading, u"Editor v2.1 Setup");
  EXPECT_EQ(c.welcomeLine, u"Welcome to the Editor setup program.");
  EXPECT_EQ(c.startMenuFolder, u"Editor");
  EXPECT_EQ(c.publisher, u"Acme");
  EXPECT_EQ(c.associationPrompt, u"Select files you would like to associate with Editor");
  // In install mode the feedback target stays "None" whatever the lines say.
  EXPECT_EQ(c.feedbackTarget, u"None");
}

TEST(SetupIniReader, OnlyAllowRootFolderOneAllowsTheRootAndTheWindowsFolder) {
  EXPECT_FALSE(read({u"[Heron Installer v2.00]", u"ProgName=Editor"}).allowRootFolder);
  EXPECT_TRUE(read({u"[Heron Installer v2.00]", u"allowrootfolder=1"}).allowRootFolder);
  EXPECT_FALSE(read({u"[Heron Installer v2.00]", u"AllowRootFolder=0"}).allowRootFolder);
  EXPECT_FALSE(read({u"[Heron Installer v2.00]", u"AllowRootFolder=true"}).allowRootFolder);
}

TEST(SetupIniReader, KeysFoldCaseButAreNotTrimmed) {
  EXPECT_EQ(read({u"[Heron Installer v2.00]", u"PROGNAME=Editor"}).progName, u"Editor");
  // A blank before "=" means the key is not ProgName, so progName ends up as "ProgName" rather
  // than "Editor".
  EXPECT_EQ(read({u"[Heron Installer v2.00]", u"ProgName =Editor"}).progName, u"ProgName");
  // The value keeps every further "=".
  EXPECT_EQ(read({u"[Heron Installer v2.00]", u"ProgName=a=b"}).progName, u"a=b");
}

// Shows which defaults survive when Company or Version is missing.
TEST(SetupIniReader, WithoutCompanyOrVersionTheDefaultsStay) {
  const SetupConfig noCompany = read({u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=1"});
  EXPECT_EQ(noCompany.publisher, u"Quill-Heron");
  EXPECT_EQ(noCompany.installFolder, u"C:\\Program files\\Editor");

  const SetupConfig noVersion = read({u"[Heron Installer v2.00]", u"ProgName=Editor"});
  EXPECT_EQ(noVersion.setupHeading, u"[none] Setup");
  EXPECT_EQ(noVersion.startMenuFolder, u"Tally Lamp");
  EXPECT_EQ(noVersion.welcomeLine, u"Welcome to the ");
  // Without a Version line the folder stays at programFilesFolder, with no product level added.
  EXPECT_EQ(noVersion.installFolder, u"C:\\Program files\\");
}

TEST(SetupIniReader, ScreensaverLineProposesTheSystemFolderAndIsAFile) {
  const SetupConfig c = read({u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Fish", u"Version=1",
                              u"", u"[Minimal]", u"Scr=Aquarium Deluxe.scr"});
  // The Scr line replaces the proposed folder with systemFolder.
  EXPECT_EQ(c.installFolder, u"c:\\windows\\system32\\");
  EXPECT_EQ(test::texts(c.groupFiles[0]), std::vector<text>{u"Scr=Aquarium Deluxe.scr"});
}

// Group 0 collects file lines written before any group and those under [Registry] and [Minimal];
// Key and Associate lines go to their own lists, never into a group.
TEST(SetupIniReader, FileLinesGoToTheGroupOpenedLast) {
  const SetupConfig c = read({
      u"[Heron Installer v2.00]", u"ProgName=Editor", u"File=before.txt", u"[Registry]",
      u"Key=HKEY_CURRENT_USER\\Software\\Acme\\Editor,integer,Runs,5", u"Startup=under-registry.exe", u"",
      u"[Minimal]", u"File=readme.txt", u"", u"[Docs]", u"File=manual.pdf,docs\\en", u"", u"[Tools]",
      u"App=editor.exe,bin", u"Associate=.txt|editor.exe,bin", u"Associate=.js|tool.exe"});
  EXPECT_EQ(test::texts(c.groupFiles[0]), (std::vector<text>{u"File=before.txt", u"Startup=under-registry.exe", u"File=readme.txt"}));
  EXPECT_EQ(test::texts(c.groupFiles[1]), std::vector<text>{u"File=manual.pdf,docs\\en"});
  EXPECT_EQ(test::texts(c.groupFiles[2]), std::vector<text>{u"App=editor.exe,bin"});
  EXPECT_EQ(c.optionalGroupCount, 2);
  EXPECT_EQ(c.groupCaptions[1], u"Docs");
  EXPECT_EQ(c.groupCaptions[2], u"Tools");
  // Caption slot 3 is unused by this input, so it holds "[None]".
  EXPECT_EQ(c.groupCaptions[3], u"[None]");
  EXPECT_EQ(test::texts(c.registryLines), std::vector<text>{u"HKEY_CURRENT_USER\\Software\\Acme\\Editor,integer,Runs,5"});
  EXPECT_EQ(test::texts(c.associationLines), (std::vector<text>{u".txt|editor.exe,bin", u".js|tool.exe"}));
}

// Slots 1 to 10 hold optional groups, so the eleventh keeps no caption or files even though
// optionalGroupCount reaches 11.
TEST(SetupIniReader, TheEleventhOptionalGroupIsDropped) {
  std::vector<text> lines{u"[Heron Installer v2.00]", u"ProgName=X"};
  for (int g = 1; g <= 11; ++g) {
    lines.push_back(u"[G" + toText(g) + u"]");
    lines.push_back(u"File=f" + toText(g) + u".txt");
  }
  const SetupConfig c = read(lines);
  EXPECT_EQ(c.optionalGroupCount, 11);
  EXPECT_EQ(c.groupCaptions[10], u"G10");
  EXPECT_EQ(test::texts(c.groupFiles[10]), std::vector<text>{u"File=f10.txt"});
  for (const auto& files : c.groupFiles)
    for (const auto& f : files) EXPECT_NE(f.name, u"f11.txt");
}

TEST(SetupIniReader, FeedbackTargetIsReadInUninstallModeOnly) {
  ReadOptions uninstall = installOptions();
  uninstall.uninstallMode = true;
  struct Case {
    text line;
    text expected;
  } cases[] = {
      {u"Feedback=me", u"maker@example.com"},
      {u"Feedback=Me", u"Me"},
      {u"Feedback=none", u"none"},
      {u"Feedback=www.acme.com/feedback", u"www.acme.com/feedback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.line));
    EXPECT_EQ(read({u"[Heron Installer v2.00]", c.line}, uninstall).feedbackTarget, c.expected);
    EXPECT_EQ(read({u"[Heron Installer v2.00]", c.line}).feedbackTarget, u"None");
  }
  // Uninstall mode also ends the heading with "Uninstall" instead of "Setup".
  EXPECT_EQ(read({u"[Heron Installer v2.00]", u"ProgName=Ed", u"Version=1"}, uninstall).setupHeading,
            u"Ed v1 Uninstall");
}

}  // namespace
}  // namespace qh::formats

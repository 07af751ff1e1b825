/*
 * Tests turning a Project into setup.ini lines, writing them to disk and reading them back with
 * the installer's reader. `content` parses the project's file lines without touching a disk and
 * hands them to `setupIniContent`. `setupIniLines` then renders the result, and `writeSetupIni`
 * writes it as a file. `readSetupIni` or `readSetupIniLines`, given the folders from
 * `installOptions`, fill a `SetupConfig`, so each test can compare written lines or the values the
 * installer sees. The cases cover line order, awkward characters, optional header lines, scope and
 * architecture, and group names.
 */
#include "builder/deploy/setup_ini_mapping.h"

#include <gtest/gtest.h>

#include "support/entry_texts.h"

#include "support/test_os.h"

namespace qh::builder::deploy {
namespace {

using formats::ReadOptions;
using formats::SetupConfig;

// The content for a project whose files are not on this disk: each path is cut at its first ",".
formats::SetupIniContent content(const Project& p) {
  std::vector<formats::FileEntry> files;
  // The entries follow the project's line order, parsed with empty options.
  for (const text& line : p.files) files.push_back(formats::parseFileEntry(line, {}));
  return setupIniContent(p, files);
}

ReadOptions installOptions() {
  ReadOptions o;
  // The installer builds the default install folder from this folder, the company and the program
  // name, e.g. "C:\Program files\" + "Acme\Café".
  o.programFilesFolder = u"C:\\Program files\\";
  o.systemFolder = u"c:\\windows\\system32\\";
  return o;
}

// Covers several mappings at once. File kinds map as desktop→App, copy→File, startup→Startup and
// screensaver→Scr. Paths shrink to file names and keep any ",folder". Lines for the unknown group
// "Gone" and the unknown kind "weird" are dropped. Registry keys split at the last backslash;
// boolean becomes bool, and binary writes no type word. Associations follow the last group.
TEST(SetupIniWriter, WritesTheLineKindsInOrder) {
  Project p;
  p.company = u"Acme";
  p.progName = u"Editor";
  p.version = u"2.1";
  p.feedback = u"me";
  p.groups = {u"Minimal", u"Extras"};
  p.files = {u"Minimal: C:\\build\\editor.exe (desktop)", u"Extras: C:\\build\\doc\\manual.pdf,docs\\en (copy)",
             u"Minimal: C:\\build\\readme.txt (copy)", u"Minimal: C:\\build\\run.exe,bin (startup)",
             u"Extras: C:\\build\\fish.scr (screensaver)", u"Gone: C:\\build\\lost.txt (copy)",
             u"Minimal: C:\\build\\odd.txt (weird)"};
  p.registry = {u"HKEY_CURRENT_USER\\Software\\Acme\\Colour= blue (string)",
                u"HKEY_LOCAL_MACHINE\\Software\\Acme\\Editor\\Enabled= true (boolean)",
                u"HKEY_CURRENT_USER\\Software\\Acme\\Runs= 5 (integer)",
                u"HKEY_CURRENT_USER\\Software\\Acme\\Home= C:\\Apps\\Acme (string)",
                u"HKEY_CURRENT_USER\\Software\\Acme\\Blob= 01 (binary)"};
  p.associations = {u".txt > editor.exe", u".log > run.exe,bin"};

  const std::vector<text> expected = {
      u"[Heron Installer v2.00]",
      u"Company=Acme",
      u"ProgName=Editor",
      u"Version=2.1",
      u"Feedback=me",
      u"",
      u"[Registry]",
      u"Key=HKEY_CURRENT_USER\\Software\\Acme,string,Colour,blue",
      u"Key=HKEY_LOCAL_MACHINE\\Software\\Acme\\Editor,bool,Enabled,true",
      u"Key=HKEY_CURRENT_USER\\Software\\Acme,integer,Runs,5",
      u"Key=HKEY_CURRENT_USER\\Software\\Acme,string,Home,C:\\Apps\\Acme",
      u"Key=HKEY_CURRENT_USER\\Software\\Acme,Blob,01",
      u"",
      u"[Minimal]",
      u"App=editor.exe",
      u"File=readme.txt",
      u"Startup=run.exe,bin",
      u"",
      u"[Extras]",
      u"File=manual.pdf,docs\\en",
      u"Scr=fish.scr",
      u"Associate=.txt|editor.exe",
      u"Associate=.log|run.exe,bin",
  };
  EXPECT_EQ(formats::setupIniLines(content(p)), expected);
}

TEST(SetupIniWriter, EntriesAreReadAsTheEditorReadsThem) {
  Project p;
  p.progName = u"Ed";
  p.groups = {u"Minimal"};
  // Folders with " (" in their names and data holding "= ", " (" and "\".
  p.files = {u"Minimal: C:\\Program Files (x86)\\Ed\\ed.exe (desktop)",
             u"Minimal: C:\\New folder (2)\\a.txt,docs (copy)"};
  // The name ends at the first "= " and the kind starts at the last " (", so the value keeps
  // "(fast) = yes".
  p.registry = {u"HKEY_CURRENT_USER\\Software\\Ed\\Cmd= run (fast) = yes (string)"};
  const std::vector<text> lines = formats::setupIniLines(content(p));
  // There is no Company or Version line, because neither is set.
  const std::vector<text> expected = {u"[Heron Installer v2.00]", u"ProgName=Ed", u"", u"[Registry]",
                                      u"Key=HKEY_CURRENT_USER\\Software\\Ed,string,Cmd,run (fast) = yes",
                                      u"", u"[Minimal]", u"App=ed.exe", u"File=a.txt,docs"};
  EXPECT_EQ(lines, expected);
}

TEST(SetupIniWriter, OptionalLinesAreLeftOutAndProgNameIsAlwaysThere) {
  Project p;
  p.groups = {u"Minimal"};
  // ProgName is written even when empty. With no registry lines the [Registry] header is left out,
  // yet two blank lines still come before the first group.
  EXPECT_EQ(formats::setupIniLines(content(p)), (std::vector<text>{u"[Heron Installer v2.00]", u"ProgName=", u"", u"", u"[Minimal]"}));
}

TEST(SetupIniFile, WhatTheBuilderWritesTheInstallerReads) {
  qh::test::TestOs t("setup-ini");
  Os& os = t.os();
  const text path = t.place(u"setup.ini");
  Project p;
  p.company = u"Acme";
  p.progName = u"Caf\u00e9";
  p.version = u"1.00";
  p.groups = {u"Minimal", u"Extras"};
  p.files = {u"Minimal: C:\\b\\editor.exe (desktop)", u"Extras: C:\\b\\x.dll,lib (copy)"};
  p.registry = {u"HKEY_CURRENT_USER\\Software\\Acme\\Runs= 5 (integer)"};
  p.associations = {u".txt > editor.exe"};
  p.allowRootFolder = true;
  ASSERT_TRUE(writeSetupIni(os, path, p));
  const Result<std::string> bytesRead = os.readFile(path);
  ASSERT_TRUE(bytesRead) << toUtf8(bytesRead.error());
  const std::string& bytes = *bytesRead;
  // 25 bytes: the 23-character header plus CRLF line endings.
  EXPECT_EQ(bytes.substr(0, 25), "[Heron Installer v2.00]\r\n");
  // "é" is the single byte 0xE9, not a two-byte UTF-8 sequence.
  EXPECT_NE(bytes.find("ProgName=Caf\xe9\r\n"), std::string::npos);  // the ANSI code page

  SetupConfig c;
  ASSERT_TRUE(formats::readSetupIni(os, path, installOptions(), c));
  EXPECT_EQ(c.progName, u"Caf\u00e9");
  EXPECT_EQ(c.installFolder, u"C:\\Program files\\Acme\\Caf\u00e9");
  // Index 0 holds the required group's files; optional groups follow from index 1 with their
  // captions.
  EXPECT_EQ(test::texts(c.groupFiles[0]), std::vector<text>{u"App=editor.exe"});
  EXPECT_EQ(test::texts(c.groupFiles[1]), std::vector<text>{u"File=x.dll,lib"});
  EXPECT_EQ(c.groupCaptions[1], u"Extras");
  EXPECT_EQ(test::texts(c.registryLines), std::vector<text>{u"HKEY_CURRENT_USER\\Software\\Acme,integer,Runs,5"});
  EXPECT_EQ(test::texts(c.associationLines), std::vector<text>{u".txt|editor.exe"});
  EXPECT_TRUE(c.allowRootFolder);
  // AllowRootFolder sits right after Version, before the blank line that ends the header block.
  EXPECT_NE(bytes.find("Version=1.00\r\nAllowRootFolder=1\r\n\r\n"), std::string::npos);  // a header line
}

// "Install for" and "64-bit program" travel as header lines after Version; a setup with the
// defaults writes neither, so its setup.ini is the one every installer has always read.
TEST(SetupIniFile, ScopeAndArchAreHeaderLinesWrittenOnlyWhenSet) {
  struct Case {
    formats::InstallScope scope;
    bool x64;
    std::vector<text> lines;
  } cases[] = {
      {formats::InstallScope::Machine, false, {}},
      {formats::InstallScope::User, false, {u"Scope=user"}},
      {formats::InstallScope::Ask, true, {u"Scope=ask", u"Arch=x64"}},
      {formats::InstallScope::Machine, true, {u"Arch=x64"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(formats::formatScope(c.scope)) + (c.x64 ? " x64" : ""));
    formats::SetupIniContent content;
    content.progName = u"Tool";
    content.version = u"1.00";
    content.scope = c.scope;
    content.x64 = c.x64;
    std::vector<text> expected{formats::kSetupIniHeader, u"ProgName=Tool", u"Version=1.00"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(text());
    const std::vector<text> lines = formats::setupIniLines(content);
    EXPECT_EQ(lines, expected);

    SetupConfig back;
    // Each written set of lines must read back as the same scope and architecture.
    ASSERT_TRUE(formats::readSetupIniLines(lines, installOptions(), back));
    EXPECT_EQ(back.scope, c.scope);
    EXPECT_EQ(back.x64, c.x64);
  }
  // Read in any letter case; a word the installer does not know is the old behaviour.
  SetupConfig odd;
  // Keys and values are matched in any letter case.
  ASSERT_TRUE(formats::readSetupIniLines({formats::kSetupIniHeader, u"SCOPE=User", u"arch=X64"}, installOptions(), odd));
  EXPECT_EQ(odd.scope, formats::InstallScope::User);
  EXPECT_TRUE(odd.x64);
  SetupConfig unknown;
  ASSERT_TRUE(
      formats::readSetupIniLines({formats::kSetupIniHeader, u"Scope=everyone", u"Arch=arm64"}, installOptions(), unknown));
  // Unknown words fall back to machine scope and x86.
  EXPECT_EQ(unknown.scope, formats::InstallScope::Machine);
  EXPECT_FALSE(unknown.x64);
}

// Every group must come back from setup.ini as itself: a name the installer reads as its
// registry section or as a key line is refused, and the required group is written first
// wherever the project lists it, since files after an optional header never count as required.
TEST(SetupIniGroups, EachGroupReadsBackAsItself) {
  struct Case {
    text name;
    bool refused;
  } cases[] = {
      {u"Registry", true}, {u"registry", true}, {u"REGISTRY", true}, {u"a=b", true},
      {u"Registry Tools", false}, {u"Minimal", false}, {u"Extras", false}, {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.name));
    const Result<> named = formats::checkGroupName(c.name);
    EXPECT_EQ(!named.ok(), c.refused);
    if (c.refused) {
      // The error quotes the refused name.
      EXPECT_NE(named.error().find(u"\"" + c.name + u"\""), text::npos) << toUtf8(named.error());
    }
  }

  Project p;
  p.progName = u"Editor";
  p.version = u"1.0";
  // "minimal" is listed last and in lower case, yet it is still taken as the required group.
  p.groups = {u"Docs", u"Tools", u"minimal"};
  p.files = {u"Docs: C:\\b\\manual.pdf (copy)", u"Tools: C:\\b\\t.exe (copy)", u"minimal: C:\\b\\editor.exe (desktop)"};
  SetupConfig c;
  ASSERT_TRUE(formats::readSetupIniLines(formats::setupIniLines(content(p)), installOptions(), c));
  EXPECT_EQ(test::texts(c.groupFiles[0]), std::vector<text>{u"App=editor.exe"});
  // Docs and Tools keep their project order after the required group.
  EXPECT_EQ(c.optionalGroupCount, 2);
  EXPECT_EQ(c.groupCaptions[1], u"Docs");
  EXPECT_EQ(test::texts(c.groupFiles[1]), std::vector<text>{u"File=manual.pdf"});
  EXPECT_EQ(c.groupCaptions[2], u"Tools");
  EXPECT_EQ(test::texts(c.groupFiles[2]), std::vector<text>{u"File=t.exe"});
}

}  // namespace
}  // namespace qh::builder::deploy

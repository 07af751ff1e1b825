/*
 * Table tests for the text layouts of the builder's lists: file entries ("group: path,sub
 * (kind)"), associations (".ext > program" and the "|" file value) and registry lines
 * ("root\key\name= value (type)"). Each case parses a line, checks every part, and where the
 * layout is complete, checks that formatting the parts gives the line back to the character. The
 * comma tests pass an existence callback standing in for the disk.
 */
#include <gtest/gtest.h>

#include <set>

#include "builder/entries.h"

namespace qh::builder {
namespace {

// One expected parse; kindText keeps the closing ")", and program is the file name plus any
// ",subFolder".
struct FileCase {
  const char16_t* line;
  const char16_t* group;
  const char16_t* path;
  const char16_t* subFolder;
  const char16_t* kindText;
  const char16_t* program;
};

TEST(FileEntry, ParsesEveryPartOfTheLayout) {
  const FileCase cases[] = {
      {u"Minimal: C:\\build\\tool.exe (desktop)", u"Minimal", u"C:\\build\\tool.exe", u"", u"desktop)", u"tool.exe"},
      {u"Minimal: C:\\build\\readme.txt,docs (copy)", u"Minimal", u"C:\\build\\readme.txt", u"docs", u"copy)",
       u"readme.txt,docs"},
      // a sub folder with levels: the program keeps them all
      {u"Extras: C:\\b\\x.exe,bin\\x64 (startup)", u"Extras", u"C:\\b\\x.exe", u"bin\\x64", u"startup)",
       u"x.exe,bin\\x64"},
      // " (" inside the path: the kind is what follows the last one
      {u"Minimal: C:\\Program Files (x86)\\App\\a.exe (copy)", u"Minimal", u"C:\\Program Files (x86)\\App\\a.exe", u"",
       u"copy)", u"a.exe"},
      {u"Minimal: D:\\New folder (2)\\s.scr,New folder (3) (screensaver)", u"Minimal", u"D:\\New folder (2)\\s.scr",
       u"New folder (3)", u"screensaver)", u"s.scr,New folder (3)"},
      // damaged lines still give something to show
      {u"file", u"", u"file", u"", u"", u"file"},
      {u"G: C:\\a.exe", u"G", u"C:\\a.exe", u"", u"", u"a.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.line));
    // An empty callback means no path is looked up on disk, so only the text decides the split.
    const FileEntry e = parseFileEntry(c.line, {});
    EXPECT_EQ(e.group, c.group);
    EXPECT_EQ(e.path, c.path);
    EXPECT_EQ(e.subFolder, c.subFolder);
    EXPECT_EQ(e.kindText, c.kindText);
    EXPECT_EQ(e.program(), c.program);
    // Only lines with a group are complete layouts; "file" and "G: C:\a.exe" lack parts and would
    // not format back to themselves.
    if (*c.group) {
      EXPECT_EQ(e.format(), c.line);  // the layout is kept to the character
    }
  }
}

TEST(FileEntry, CommaInAPathIsResolvedByTheDisk) {
  // The callback reports only these three paths as existing.
  const std::set<text> onDisk = {u"C:\\a,b\\x.exe", u"C:\\a\\x,y.exe", u"C:\\a\\plain.exe"};
  auto exists = [&](const text& p) { return onDisk.count(p) > 0; };
  struct Case {
    const char16_t* line;
    const char16_t* path;
    const char16_t* subFolder;
  } cases[] = {
      {u"M: C:\\a,b\\x.exe (copy)", u"C:\\a,b\\x.exe", u""},
      {u"M: C:\\a,b\\x.exe,bin (copy)", u"C:\\a,b\\x.exe", u"bin"},
      {u"M: C:\\a\\x,y.exe,bin,more (copy)", u"C:\\a\\x,y.exe", u"bin,more"},
      {u"M: C:\\a\\plain.exe,bin (copy)", u"C:\\a\\plain.exe", u"bin"},
      // nothing on disk: the sub folder starts after the first ","
      {u"M: C:\\gone,x\\y.exe (copy)", u"C:\\gone", u"x\\y.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.line));
    const FileEntry e = parseFileEntry(c.line, exists);
    EXPECT_EQ(e.path, c.path);
    EXPECT_EQ(e.subFolder, c.subFolder);
  }
}

TEST(FileEntry, FormatsEachKindAndOnlyAGivenSubFolder) {
  EXPECT_EQ(formatFileEntry(u"Minimal", u"C:\\t.exe", u"", FileKind::Copy), u"Minimal: C:\\t.exe (copy)");
  EXPECT_EQ(formatFileEntry(u"G", u"C:\\t.exe", u"bin", FileKind::Desktop), u"G: C:\\t.exe,bin (desktop)");
  EXPECT_EQ(formatFileEntry(u"G", u"C:\\t.exe", u"", FileKind::Startup), u"G: C:\\t.exe (startup)");
  EXPECT_EQ(formatFileEntry(u"G", u"C:\\t.scr", u"", FileKind::Screensaver), u"G: C:\\t.scr (screensaver)");
  // The kind text is matched case for case, so "Copy)" gives no kind.
  EXPECT_EQ(kindFromText(u"copy)"), FileKind::Copy);
  EXPECT_EQ(kindFromText(u"Copy)"), std::nullopt);
}

TEST(AssocEntry, ListAndFileLayouts) {
  const AssocEntry e = parseAssocEntry(u".abc > tool.exe");
  EXPECT_EQ(e.extension, u".abc");
  EXPECT_EQ(e.program, u"tool.exe");
  EXPECT_EQ(assocFileValue(e), u".abc|tool.exe");
  // The file value splits on "|": the second field is the program, and the third field is dropped.
  const AssocEntry f = parseAssocFileValue(u".txt|editor.exe,bin|junk");
  EXPECT_EQ(f.format(), u".txt > editor.exe,bin");
}

struct RegCase {
  const char16_t* line;
  const char16_t* root;
  const char16_t* key;
  const char16_t* name;
  const char16_t* value;
  // Empty when the text in the last brackets is not a known type.
  std::optional<RegType> type;
};

TEST(RegistryEntry, ParsesRootKeyNameValueAndType) {
  // The root is the text before the first "\", the name sits between the last "\" before the first
  // "= " and that "= ", and the value runs from there to the last " (".
  const RegCase cases[] = {
      {u"HKEY_LOCAL_MACHINE\\Software\\Example\\Path= on (boolean)", u"HKEY_LOCAL_MACHINE", u"Software\\Example",
       u"Path", u"on", RegType::Boolean},
      {u"HKEY_CURRENT_USER\\Software\\Example\\Colour= blue (string)", u"HKEY_CURRENT_USER", u"Software\\Example",
       u"Colour", u"blue", RegType::String},
      // data holding "\", "= " and " (" stays data
      {u"HKEY_CURRENT_USER\\Software\\Ex\\Dir= C:\\Program Files (x86)\\App (string)", u"HKEY_CURRENT_USER",
       u"Software\\Ex", u"Dir", u"C:\\Program Files (x86)\\App", RegType::String},
      {u"HKEY_CURRENT_USER\\Soft\\Expr= a= b (string)", u"HKEY_CURRENT_USER", u"Soft", u"Expr", u"a= b",
       RegType::String},
      {u"HKEY_CURRENT_USER\\Soft\\Size= 12 (integer)", u"HKEY_CURRENT_USER", u"Soft", u"Size", u"12",
       RegType::Integer},
      {u"HKCU\\Soft\\Name= x (odd)", u"HKCU", u"Soft", u"Name", u"x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.line));
    const RegistryEntry e = parseRegistryEntry(c.line);
    EXPECT_EQ(e.root, c.root);
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.type(), c.type);
    if (c.type) {
      EXPECT_EQ(formatRegistryEntry(e.root, e.key, e.name, e.value, *c.type), c.line);
    }
  }
  // keyPath joins root and key with "\" and leaves the value name out.
  EXPECT_EQ(parseRegistryEntry(u"HKEY_CURRENT_USER\\Soft\\Name= x (string)").keyPath(), u"HKEY_CURRENT_USER\\Soft");
}

TEST(RegistryEntry, KeyWithOrWithoutClosingBackslashGivesOneLine) {
  const text a = formatRegistryEntry(u"HKEY_LOCAL_MACHINE", u"Software\\Example", u"Path", u"1", RegType::String);
  // A key ending in "\" gains no second separator, so both calls give the same line.
  const text b = formatRegistryEntry(u"HKEY_LOCAL_MACHINE", u"Software\\Example\\", u"Path", u"1", RegType::String);
  EXPECT_EQ(a, u"HKEY_LOCAL_MACHINE\\Software\\Example\\Path= 1 (string)");
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace qh::builder

// The one rule for names used as files inside a target folder (archive entries, the program a
// package runs, sub folders and shortcut names from setup.ini).
#include "shared/safe_name.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace {

TEST(SafeFileName, OnlyNamesThatMeanAFileDirectlyInsideTheFolder) {
  struct Case {
    const char16_t* name;
    bool safe;
  };
  const Case cases[] = {
      // Ordinary names, including ones that merely start like a device.
      {u"setup.exe", true}, {u"\u00DCbersicht.txt", true}, {u"r\u00e9sum\u00e9.txt", true},
      {u"a..b", true}, {u".hidden", true}, {u"CONFIG.SYS", true}, {u"console.txt", true},
      {u"CONIN.txt", true}, {u"nullable.txt", true}, {u"COM.txt", true}, {u"com10", true},
      {u"lpt\u00B4", true}, {u"my con.txt", true},
      // Empty, the folder itself or its parent, paths and drives.
      {u"", false}, {u".", false}, {u"..", false}, {u"..\\x.exe", false}, {u"a/b", false},
      {u"a\\b", false}, {u"c:x", false}, {u"file.txt:stream", false},
      // Characters Windows refuses in names, control characters.
      {u"star*.txt", false}, {u"what?.txt", false}, {u"a<b", false}, {u"a>b", false},
      {u"say\"hi\"", false}, {u"a|b", false}, {u"tab\there", false}, {u"del\u007F", false},
      {u"line\nbreak", false},
      // Windows drops a trailing dot or blank: the name would mean another file.
      {u"name.", false}, {u"name ", false}, {u"setup.exe.", false},
      // Devices, alone or before an extension, any case, blanks before the dot ignored.
      {u"CON", false}, {u"con.txt", false}, {u"Con .txt", false}, {u"Nul", false},
      {u"prn.log.txt", false}, {u"aux", false}, {u"CONIN$", false}, {u"conout$.txt", false},
      {u"COM0", false}, {u"COM1", false}, {u"com9.x", false}, {u"lpt0", false},
      {u"lpt9.log", false}, {u"COM\u00B9", false}, {u"lpt\u00B3.txt", false}, {u"Com\u00B2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qh::toUtf8(c.name));
    EXPECT_EQ(c.safe, qh::isSafeFileName(c.name));
  }
}

// The length is what counts, not a terminator: callers pass parts of longer texts.
TEST(SafeFileName, ReadsExactlyTheGivenLength) {
  const char16_t path[] = u"setup.exe\\..";
  EXPECT_TRUE(qh::isSafeFileName(path, 9));
  EXPECT_FALSE(qh::isSafeFileName(path, 10));
  EXPECT_FALSE(qh::isSafeFileName(path + 10, 2));
  const std::u16string withNul(u"a\0b", 3);
  EXPECT_FALSE(qh::isSafeFileName(withNul));
}

}  // namespace

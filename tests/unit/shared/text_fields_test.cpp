/*
 * Checks the text field helpers through a table of cases, each a deferred call whose result is
 * compared with the expected text under its label. The cases fix the rules callers rely on: fields
 * count from 0 with an exact-case separator, removal and replacement scan right to left and fold
 * only ASCII letters, and positions are UTF-16 code units. The counting and prefix checks use the
 * same ASCII-only folding.
 */
#include <gtest/gtest.h>

#include <functional>

#include "shared/text_fields.h"

namespace qh {
namespace {

// The call is held as a std::function so that it runs only inside the loop, under its own label's
// trace.
struct Case {
  const char* what;
  std::function<text()> call;
  text expected;
};

// In textsep, an index past the last field gives the last field and a negative one gives the
// first. A text without the separator comes back whole at any index. With cut false, the rest from
// that field on is returned, as "x=y" for "name=x=y".
TEST(TextFields, FieldOperationsTable) {
  // In textsep2 the third number counts fields from the start field, so (1, 2) on "c:\a\b\f.txt"
  // gives "a\b"; too many or a negative count gives the rest. textsepBE with (2, 1) gives "exe"
  // with "." and "my.tool.exe" with "\", never the " (" tail. remFromStr also removes an
  // occurrence formed by a removal, so "aabb" loses both "ab". replaceStr never rescans text it
  // has inserted.
  const Case cases[] = {
      // field extraction, exact matching
      {"textsep first", [] { return textsep(u"a,b,c", 0, u",", true); }, u"a"},
      {"textsep second", [] { return textsep(u"a,b,c", 1, u",", true); }, u"b"},
      {"textsep no cut", [] { return textsep(u"a,b,c", 1, u",", false); }, u"b,c"},
      {"textsep beyond is last", [] { return textsep(u"a,b,c", 5, u",", true); }, u"c"},
      {"textsep no separator 0", [] { return textsep(u"abc", 0, u",", true); }, u"abc"},
      {"textsep no separator 1", [] { return textsep(u"abc", 1, u",", true); }, u"abc"},
      {"textsep key rest", [] { return textsep(u"name=x=y", 1, u"=", false); }, u"x=y"},
      {"textsep key", [] { return textsep(u"name=x=y", 0, u"=", true); }, u"name"},
      {"textsep exact case", [] { return textsep(u"A,b", 0, u"a", true); }, u"A,b"},
      {"textsep negative point", [] { return textsep(u"a,b", -3, u",", true); }, u"a"},
      // a self-overlapping separator: the right-to-left cut keeps the text before the
      // occurrence it finds last, which here is not the first one
      {"textsep overlapping cut", [] { return textsep(u"xaaay", 0, u"aa", true); }, u"xa"},
      {"textsep multi-char", [] { return textsep(u"a (copy)", 0, u" (", true); }, u"a"},
      // runs of fields
      {"textsep2 two", [] { return textsep2(u"c:\\a\\b\\f.txt", 0, 2, u"\\"); }, u"c:\\a"},
      {"textsep2 from one", [] { return textsep2(u"c:\\a\\b\\f.txt", 1, 2, u"\\"); }, u"a\\b"},
      {"textsep2 more than there", [] { return textsep2(u"c:\\a\\b\\f.txt", 0, 9, u"\\"); }, u"c:\\a\\b\\f.txt"},
      {"textsep2 stop 0", [] { return textsep2(u"c:\\f.txt", 0, 0, u"\\"); }, u""},
      {"textsep2 stop 0 leading sep", [] { return textsep2(u"\\f.txt", 0, 0, u"\\"); }, u"\\f.txt"},
      {"textsep2 negative stop", [] { return textsep2(u"a\\b\\c", 1, -1, u"\\"); }, u"b\\c"},
      {"textsep2 profile", [] { return textsep2(u"c:\\users\\name\\desktop", 0, 3, u"\\"); }, u"c:\\users\\name"},
      {"textsepBE extension",
       [] { return textsepBE(u"d:\\x\\my.tool.exe (3 KB)", 2, 1, u".", u" ("); }, u"exe"},
      {"textsepBE bare name",
       [] { return textsepBE(u"d:\\x\\my.tool.exe (3 KB)", 2, 1, u"\\", u" ("); }, u"my.tool.exe"},
      // removal and replacement, right to left, ASCII-only folding
      {"remFromStr ampersands", [] { return remFromStr(u"a&b&&c", u"&"); }, u"abc"},
      {"remFromStr formed occurrence", [] { return remFromStr(u"aabb", u"ab"); }, u""},
      {"remFromStr case", [] { return remFromStr(u"xABy", u"ab"); }, u"xy"},
      {"remFromStr accented capitals stay", [] { return remFromStr(u"\u00C9\u00E9", u"\u00E9"); }, u"\u00C9"},
      {"replaceStr blanks", [] { return replaceStr(u"a b  c", u" ", u"%20"); }, u"a%20b%20%20c"},
      {"replaceStr case", [] { return replaceStr(u"Xfoo", u"FOO", u"bar"); }, u"Xbar"},
      {"replaceStr inserted text not rescanned", [] { return replaceStr(u"aa", u"a", u"aa"); }, u"aaaa"},
      {"replaceStr br", [] { return replaceStr(u"x<BR>y", u"<br>", u"\n"); }, u"x\ny"},
      {"remFromStrBE span", [] { return remFromStrBE(u"a[b]c", u"[", u"]"); }, u"ac"},
      {"remFromStrBE open span", [] { return remFromStrBE(u"a[bc", u"[", u"]"); }, u"a"},
      {"remFromStrBE stray end", [] { return remFromStrBE(u"a]]c", u"[", u"]]"); }, u"a]c"},
      {"remFromStrBE tags", [] { return remFromStrBE(u"<b>Hi</B> there", u"<", u">"); }, u"Hi there"},
      {"newLine 2", [] { return newLine(2); }, u"\n\r\n\r"},
      {"newLine 0", [] { return newLine(0); }, u""},
      {"newLine negative", [] { return newLine(-1); }, u""},
      // empty text
      {"empty textsep", [] { return textsep(u"", 2, u",", true); }, u""},
      {"empty textsep2", [] { return textsep2(u"", 0, 1, u","); }, u""},
      {"empty remFromStr", [] { return remFromStr(u"", u","); }, u""},
      {"empty replaceStr", [] { return replaceStr(u"", u",", u"x"); }, u""},
      {"empty remFromStrBE", [] { return remFromStrBE(u"", u"[", u"]"); }, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.expected);
  }
}

// CountStr counts overlapping hits, so "aa" is found twice in "aaa". Like CompareLeft, it folds
// ASCII only, so Ä and ä differ. A prefix longer than the text never matches, and neither does an
// empty text.
TEST(TextFields, CountAndPrefix) {
  EXPECT_EQ(CountStr(u"aaa", u"aa"), 2);  // overlapping occurrences count
  EXPECT_EQ(CountStr(u"C:\\Dir\\File", u"\\"), 2);
  EXPECT_EQ(CountStr(u"aXa", u"x"), 1);
  EXPECT_EQ(CountStr(u"\u00C4", u"\u00E4"), 0);
  EXPECT_EQ(CountStr(u"", u","), 0);
  EXPECT_TRUE(CompareLeft(u"SETUP", u"set"));
  EXPECT_FALSE(CompareLeft(u"se", u"set"));
  EXPECT_FALSE(CompareLeft(u"", u","));
  EXPECT_FALSE(CompareLeft(u"\u00C9t\u00E9", u"\u00E9"));
}

// The emoji is a surrogate pair at units 0 and 1, so the comma is at unit 2 and field 0 keeps both
// units.
TEST(TextFields, PositionsAreUtf16CodeUnits) {
  // A character outside the BMP is two code units; fields around it are cut exactly.
  const text s = u"\U0001F600,b";
  EXPECT_EQ(textsep(s, 0, u",", true), u"\U0001F600");
  EXPECT_EQ(textsep(s, 1, u",", true), u"b");
}

}  // namespace
}  // namespace qh

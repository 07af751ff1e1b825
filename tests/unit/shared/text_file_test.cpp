#include <gtest/gtest.h>

#include "shared/text_file.h"
#include "support/test_os.h"

namespace qh {
namespace {

TEST(TextFile, RoundTripInTheAnsiCodePage) {
  test::TestOs t("textfile");
  const std::vector<text> lines = {u"[Heron Installer v2.00]", u"name=Caf\u00E9 \u20AC", u"", u"key=a=b"};
  ASSERT_TRUE(writeTextFile(t.os(), t.place(u"a.ini"), lines));
  std::string bytes;
  ASSERT_TRUE(t.os().readFile(t.place(u"a.ini"), bytes));
  // One byte per character in Windows-1252, CR LF after every line.
  EXPECT_EQ(bytes, std::string("[Heron Installer v2.00]\r\nname=Caf\xE9 \x80\r\n\r\nkey=a=b\r\n"));
  std::vector<text> back;
  ASSERT_TRUE(readTextFile(t.os(), t.place(u"a.ini"), back));
  EXPECT_EQ(back, lines);
}

TEST(TextFile, CharacterOutsideTheCodePageBecomesQuestionMark) {
  EXPECT_EQ(toAnsi(u"a\u4E2Db"), "a?b");
}

TEST(TextFile, LineEndsAndEdges) {
  test::TestOs t("textfile2");
  struct {
    const char* what;
    std::string bytes;
    std::vector<text> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"no final break", "a\r\nb", {u"a", u"b"}},
      {"lone LF", "a\nb\n", {u"a", u"b"}},
      {"blank lines kept", "\r\n\r\nx\r\n", {u"", u"", u"x"}},
      {"high bytes", "\xC4\xD6\xDC", {u"\u00C4\u00D6\u00DC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(t.os().writeFile(t.place(u"f.txt"), c.bytes));
    std::vector<text> got;
    ASSERT_TRUE(readTextFile(t.os(), t.place(u"f.txt"), got));
    EXPECT_EQ(got, c.lines);
  }
  std::vector<text> got;
  EXPECT_FALSE(readTextFile(t.os(), t.place(u"missing.txt"), got));
}

}  // namespace
}  // namespace qh

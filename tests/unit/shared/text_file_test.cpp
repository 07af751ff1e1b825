/*
 * Tests the line file writer and reader over the test machine. writeTextFile puts each line in the
 * ANSI code page with CR LF after it, and moves the whole file to UTF-8 behind the byte order mark
 * once any character does not fit. readTextFile splits the bytes back into lines. decodeText is
 * the shared decoding step, and its Utf8Detection argument decides whether unmarked bytes may
 * count as UTF-8.
 */
#include <gtest/gtest.h>

#include "shared/text_file.h"
#include "support/test_os.h"

namespace qh {
namespace {

// é and € each become one byte, the empty line still gets its CR LF, and "=" inside a value is not
// special. Reading back gives the same four lines.
TEST(TextFile, RoundTripInTheAnsiCodePage) {
  test::TestOs t("textfile");
  const std::vector<text> lines = {u"[Heron Installer v2.00]", u"name=Caf\u00E9 \u20AC", u"", u"key=a=b"};
  ASSERT_TRUE(writeTextFile(t.os(), t.place(u"a.ini"), lines));
  const Result<std::string> bytesRead = t.os().readFile(t.place(u"a.ini"));
  ASSERT_TRUE(bytesRead) << toUtf8(bytesRead.error());
  const std::string& bytes = *bytesRead;
  // One byte per character in Windows-1252, CR LF after every line.
  EXPECT_EQ(bytes, std::string("[Heron Installer v2.00]\r\nname=Caf\xE9 \x80\r\n\r\nkey=a=b\r\n"));
  const Result<std::vector<text>> backRead = readTextFile(t.os(), t.place(u"a.ini"));
  ASSERT_TRUE(backRead) << toUtf8(backRead.error());
  const std::vector<text>& back = *backRead;
  EXPECT_EQ(back, lines);
}

TEST(TextFile, CharacterOutsideTheCodePageBecomesQuestionMark) {
  EXPECT_EQ(toAnsi(u"a\u4E2Db"), "a?b");
}

// Text the code page cannot hold is written as UTF-8 behind the mark, and comes back whole;
// text that fits stays in the code page, byte for byte as before.
TEST(TextFile, WhatTheCodePageCannotHoldIsWrittenAsUtf8WithTheMark) {
  // One line that does not fit moves every line to UTF-8, so "Café" then takes two bytes for é.
  // The emoji, a surrogate pair, becomes one four-byte sequence. The same file is overwritten in
  // each case.
  test::TestOs t("textfile-utf8");
  struct {
    const char* what;
    std::vector<text> lines;
    std::string bytes;
  } cases[] = {
      {"fits", {u"Caf\u00E9"}, "Caf\xE9\r\n"},
      {"Japanese", {u"\u65E5\u672C", u"Caf\u00E9"}, "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\r\nCaf\xC3\xA9\r\n"},
      {"emoji", {u"\U0001F389"}, "\xEF\xBB\xBF\xF0\x9F\x8E\x89\r\n"},
      {"Greek", {u"\u0391"}, "\xEF\xBB\xBF\xCE\x91\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeTextFile(t.os(), t.place(u"u.txt"), c.lines));
    const Result<std::string> bytesRead = t.os().readFile(t.place(u"u.txt"));
    ASSERT_TRUE(bytesRead) << toUtf8(bytesRead.error());
    const std::string& bytes = *bytesRead;
    EXPECT_EQ(bytes, c.bytes);
    const Result<std::vector<text>> backRead = readTextFile(t.os(), t.place(u"u.txt"));
    ASSERT_TRUE(backRead) << toUtf8(backRead.error());
    const std::vector<text>& back = *backRead;
    EXPECT_EQ(back, c.lines);
  }
}

// Without the mark, bytes that are valid UTF-8 with non-ASCII characters are UTF-8 where the
// reader asks for it (files people edit); ANSI accented letters are never valid UTF-8.
TEST(TextFile, UnmarkedUtf8IsToldByItsBytesWhereAsked) {
  // Without the mark, MarkOnly maps each byte to one character, so "Ã©" appears. Pure ASCII
  // reports Ansi. A mark that is present is dropped and reported as Utf8Mark, even under MarkOnly.
  struct {
    const char* what;
    std::string bytes;
    Utf8Detection detection;
    text expected;
    TextEncoding encoding;
  } cases[] = {
      {"UTF-8, told", "Caf\xC3\xA9 \xE6\x97\xA5", Utf8Detection::MarkOrBytes, u"Caf\u00E9 \u65E5", TextEncoding::Utf8},
      {"UTF-8, not asked", "Caf\xC3\xA9", Utf8Detection::MarkOnly, u"Caf\u00C3\u00A9", TextEncoding::Ansi},
      {"ANSI", "Caf\xE9", Utf8Detection::MarkOrBytes, u"Caf\u00E9", TextEncoding::Ansi},
      {"ASCII", "plain", Utf8Detection::MarkOrBytes, u"plain", TextEncoding::Ansi},
      {"mark", "\xEF\xBB\xBF" "Caf\xC3\xA9", Utf8Detection::MarkOnly, u"Caf\u00E9", TextEncoding::Utf8Mark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextEncoding encoding{};
    EXPECT_EQ(decodeText(c.bytes, c.detection, &encoding), c.expected);
    EXPECT_EQ(encoding, c.encoding);
  }
}

// The last line needs no break and LF alone also ends a line. A final break adds no empty line. A
// missing file is a failed Result, not an empty list.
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
    const Result<std::vector<text>> gotRead = readTextFile(t.os(), t.place(u"f.txt"));
    ASSERT_TRUE(gotRead) << toUtf8(gotRead.error());
    const std::vector<text>& got = *gotRead;
    EXPECT_EQ(got, c.lines);
  }
  EXPECT_FALSE(readTextFile(t.os(), t.place(u"missing.txt")));
}

}  // namespace
}  // namespace qh

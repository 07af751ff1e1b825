/*
 * Checks wildcardMatch against Windows-style masks: case is ignored, '*' spans any run including
 * none, '?' takes exactly one character, literal parts must appear in order, and an empty mask
 * matches only an empty name.
 */
#include <gtest/gtest.h>

#include "platform/os.h"

namespace qh {
namespace {

TEST(Wildcard, MatchesLikeWindowsMasks) {
  struct {
    const char16_t* mask;
    const char16_t* name;
    bool match;
  } cases[] = {
      {u"*", u"anything.txt", true},     {u"*.dll", u"Lib.DLL", true},       {u"*.dll", u"lib.dllx", false},
      {u"data*.bin", u"data01.bin", true}, {u"data*.bin", u"xdata.bin", false}, {u"readme.*", u"README.md", true},
      {u"a?c", u"abc", true},            {u"a?c", u"ac", false},             {u"*a*b*", u"xxaxxbxx", true},
      {u"*a*b*", u"xxbxxaxx", false},    {u"", u"", true},                   {u"", u"a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.mask) + " ~ " + toUtf8(c.name));
    EXPECT_EQ(wildcardMatch(c.mask, c.name), c.match);
  }
}

// Seven stars over 5000 'a's with no 'b' can never match; the test passes only if the matcher gets
// there without retrying every placement of each star.
TEST(Wildcard, PathologicalMaskStaysFast) {
  text name(5000, u'a');
  EXPECT_FALSE(wildcardMatch(u"*a*a*a*a*a*a*a*b", name));
}

}  // namespace
}  // namespace qh

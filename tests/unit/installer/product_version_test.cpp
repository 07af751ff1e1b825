#include "installer/product_version.h"

#include <gtest/gtest.h>

namespace qh::installer {
namespace {

TEST(ProductVersion, ComparesDottedNumbersPartByPart) {
  using O = VersionOrder;
  struct Case {
    text installing, installed;
    O order;
  } cases[] = {
      {u"1.1", u"1.0", O::Newer},
      {u"1.0", u"1.1", O::Older},
      {u"1.10", u"1.9", O::Newer},          // numbers, not text
      {u"1.9", u"1.10", O::Older},
      {u"2.0", u"2.0.0", O::Same},          // a missing part is 0
      {u"2.0.0.1", u"2.0", O::Newer},
      {u"2", u"10", O::Older},
      {u"01.002", u"1.2", O::Same},         // leading zeros
      {u" 1.2 ", u"1.2", O::Same},
      {u"123456789012345678901", u"99999999999999999999", O::Newer},  // beyond 64 bits
      {u"2.0 beta", u"1.0", O::Different},  // not numeric: different, never older
      {u"1.0", u"2.0 beta", O::Different},
      {u"2.0 Beta", u"2.0 beta", O::Same},  // the same text
      {u"1..2", u"1.2", O::Different},
      {u"1.", u"1", O::Different},
      {u"v1.0", u"v1.0", O::Same},
      {u"1.0", u"", O::Newer},              // an entry without a version is older
      {u"beta", u"", O::Newer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.installing + u" over " + c.installed));
    EXPECT_EQ(compareVersions(c.installing, c.installed), c.order);
  }
}

}  // namespace
}  // namespace qh::installer
